#include "core/Failure.h"
#include "skin/CompressedStoredSkin.h"
#include "skin/SkinArchive.h"
#include "skin/SkinData.h"

#include <QApplication>
#include <QTest>

class TestSkinData : public QObject
{
    Q_OBJECT

private slots:
    void storedSkinLoads();
};

void TestSkinData::storedSkinLoads()
{
    TCompressedStoredSkin stored;
    stored.setFileName(QStringLiteral("skin.ini"));
    stored.setCompressedStream(TCompressedStoredSkin::builtInStream());
    TSkinData data;
    data.setCompressedStoredSkin(&stored);
    QVERIFY(!data.isEmpty());
    QCOMPARE(data.frameMargins(), QMargins(4, 30, 4, 4));
    QCOMPARE(data.part(QStringLiteral("button"))->pictureHeight(), 28);
}

QTEST_MAIN(TestSkinData)
#include "tst_skindata.moc"
