/*
 * Checks the stored skin in layers: its packed container and pictures, the parts and fonts read
 * from it, the sizing of fonts, and the failures that damaged data must cause. Small helpers build
 * BMPs, pack them with an ini into a container and deflate that, so a data row can spoil one layer
 * and leave the ones around it intact. The built-in stream serves as the good skin and is itself
 * compared with the generator's output. To load a skin, a TCompressedStoredSkin gets its file name
 * and stream and is then handed to a TSkinData.
 */
#include "TestMain.h"
#include "core/Failure.h"
#include "skin/CompressedStoredSkin.h"
#include "skin/SkinArchive.h"
#include "skin/SkinBitmap.h"
#include "skin/SkinData.h"
#include "skin/SkinFont.h"

#include <QApplication>
#include <QBuffer>
#include <QFontMetrics>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

// Qt writes an RGB32 image as an uncompressed 24-bit BMP, the kind the stored skin uses. An
// 8-pixel row takes 8 * 3 = 24 bytes, which needs no padding to a multiple of 4.
QByteArray bmp(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return buffer.data();
}

// An Indexed8 image is saved with 8 bits a pixel and a colour table; fill(0) picks the table's
// only colour. The result is a valid BMP, but not one a skin may use.
QByteArray indexedBmp(int width, int height)
{
    QImage image(width, height, QImage::Format_Indexed8);
    image.setColorTable({qRgb(128, 128, 128)});
    image.fill(0);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return buffer.data();
}

// A null ini leaves the entry out altogether, while one that is empty but not null is still
// packed. The ini goes in front of the pictures.
QByteArray skinStream(const QByteArray &ini, const QList<TSkinArchive::Entry> &pictures)
{
    QList<TSkinArchive::Entry> entries = pictures;
    if (!ini.isNull())
        entries.prepend({QStringLiteral("skin.ini"), ini});
    return TSkinArchive::deflate(TSkinArchive::pack(entries));
}

// Takes the stream by value, so the caller's bytes stay as they are. It inverts 16 bytes from the
// middle on, such as 50 to 65 of 100, and leaves the header at the front alone. The stream needs
// at least 31 bytes to hold them.
QByteArray flippedInTheMiddle(QByteArray stream)
{
    for (qsizetype index = stream.size() / 2; index < stream.size() / 2 + 16; ++index)
        stream[index] = char(~stream.at(index));
    return stream;
}

} // namespace

class TestSkinData : public QObject
{
    Q_OBJECT

private slots:
    void storedSkinContent();
    void storedSkinPartsAndSizes_data();
    void storedSkinPartsAndSizes();
    void fontTakesTheLargestSizeItsCellAllows_data();
    void fontTakesTheLargestSizeItsCellAllows();
    void generatorRebuildsTheStoredSkin();
    void damagedStreamFailsCleanly_data();
    void damagedStreamFailsCleanly();
};

void TestSkinData::storedSkinContent()
{
    const QByteArray container = TSkinArchive::inflate(TCompressedStoredSkin::builtInStream());
    QStringList pictures;
    for (const TSkinArchive::EntryView &entry : TSkinArchive::unpack(container)) {
        if (entry.name == QLatin1String("skin.ini"))
            continue;
        pictures << entry.name;
        // Uncompressed 24-bit BMP: "BM", 24 bits a pixel in the 2 bytes at offset 28, and
        // compression 0 (BI_RGB) in the 4 bytes at offset 30.
        QVERIFY2(entry.data.startsWith("BM"), qPrintable(entry.name));
        QCOMPARE(qFromLittleEndian<quint16>(entry.data.constData() + 28), quint16(24));
        QCOMPARE(qFromLittleEndian<quint32>(entry.data.constData() + 30), 0u);
        // Read as the toolkit's own reader reads it.
        QCOMPARE(TSkinBitmap::read(entry.data),
                 QImage::fromData(entry.data, "BMP")
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    // Sorted so that only the set of pictures matters, not their order in the container.
    pictures.sort();
    QCOMPARE(pictures,
             (QStringList {"background.bmp", "caption.bmp", "controls.bmp", "frame.bmp", "hint.bmp",
                           "menubar.bmp", "menuitem.bmp", "popup.bmp"}));

    TCompressedStoredSkin stored;
    stored.setFileName(QStringLiteral("skin.ini"));
    stored.setCompressedStream(TCompressedStoredSkin::builtInStream());
    TSkinData data;
    // Attached before the load: one load must send the signal once, not once for each part or
    // picture.
    QSignalSpy changed(&data, &TSkinData::skinChanged);
    data.setCompressedStoredSkin(&stored);
    QCOMPARE(changed.count(), 1);
    QVERIFY(data.skinEffects());
    QCOMPARE(data.frameMargins(), QMargins(4, 30, 4, 4));
    QCOMPARE(data.minimumWindowWidth(), 200);
    const TSkinPart *frame = data.part(QStringLiteral("frame"));
    // Ends the test when one of the three is missing, before the lines below use the frame and its
    // font.
    QVERIFY(frame && frame->hasPicture() && frame->font);
    QCOMPARE(frame->font->family(), QStringLiteral("Arial"));
    QVERIFY(frame->font->bold());
    QCOMPARE(QFontMetrics(*frame->font).height(), 14);
    QCOMPARE(frame->value(QStringLiteral("CaptionAlignment")), QStringLiteral("Center"));
}

void TestSkinData::storedSkinPartsAndSizes_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<int>("pictureHeight");
    QTest::addColumn<bool>("onlyHorizontal");
    QTest::addColumn<int>("fontCell");

    QTest::newRow("panel") << "panel" << 24 << false << 12;
    // The picture heights of label, edit, button and gauge are also the control heights that
    // heights_data() in tst_skincontrols.cpp expects with this skin.
    QTest::newRow("label") << "label" << 16 << true << 14;
    QTest::newRow("edit") << "edit" << 18 << true << 14;
    QTest::newRow("button") << "button" << 28 << true << 14;
    QTest::newRow("gauge") << "gauge" << 12 << true << 14;
    QTest::newRow("stdlabel: a font, no picture") << "stdlabel" << 0 << false << 14;
}

void TestSkinData::storedSkinPartsAndSizes()
{
    QFETCH(QString, part);
    QFETCH(int, pictureHeight);
    QFETCH(bool, onlyHorizontal);
    QFETCH(int, fontCell);
    TCompressedStoredSkin stored;
    stored.setFileName(QStringLiteral("skin.ini"));
    stored.setCompressedStream(TCompressedStoredSkin::builtInStream());
    TSkinData data;
    data.setCompressedStoredSkin(&stored);

    const TSkinPart *found = data.part(part);
    QVERIFY(found);
    // A height of 0 in the row stands for no picture, and then the height itself is not compared.
    QCOMPARE(found->hasPicture(), pictureHeight > 0);
    if (pictureHeight > 0)
        QCOMPARE(found->pictureHeight(), pictureHeight);
    QCOMPARE(found->stretchesOnlyHorizontally(), onlyHorizontal);
    QVERIFY(found->font);
    QCOMPARE(found->font->family(), QStringLiteral("Arial"));
    QVERIFY(!found->font->bold());
    QCOMPARE(QFontMetrics(*found->font).height(), fontCell);
}

void TestSkinData::fontTakesTheLargestSizeItsCellAllows_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("bold");

    QTest::newRow("Arial") << "Arial" << false;
    QTest::newRow("Arial bold") << "Arial" << true;
    QTest::newRow("a serif face") << "Times New Roman" << false;
    QTest::newRow("the window's own face") << "MS Sans Serif" << false;
    QTest::newRow("a Chinese face") << "WenQuanYi Zen Hei" << false;
}

void TestSkinData::fontTakesTheLargestSizeItsCellAllows()
{
    QFETCH(QString, family);
    QFETCH(bool, bold);

    // Small cells first, as the skin's fonts come, then larger ones, then back.
    for (const int cellHeight : {12, 14, 8, 9, 10, 11, 13, 15, 16, 18, 20, 24, 30, 7}) {
        const QFont font = TSkinFont::fromCellHeight(family, cellHeight, bold);
        QFont larger = font;
        // One pixel more must break the limit, which shows that the size found is the largest and
        // not merely one that fits. For a cell of 14, the font may be at most 14 high and the next
        // size must be at least 15.
        larger.setPixelSize(font.pixelSize() + 1);
        // Shown on failure, since the row's name does not tell which cell height the loop had
        // reached.
        const QString context
            = QStringLiteral("cell %1, pixel size %2").arg(cellHeight).arg(font.pixelSize());
        QVERIFY2(QFontMetrics(font).height() <= cellHeight, qPrintable(context));
        QVERIFY2(QFontMetrics(larger).height() > cellHeight, qPrintable(context));
        QCOMPARE(font.bold(), bold);
    }
}

void TestSkinData::generatorRebuildsTheStoredSkin()
{
    // The committed stored skin is what the generator in the repository draws.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Lies in the temporary folder, which is removed with all it holds at the end of the test.
    const QString output = folder.filePath(QStringLiteral("tarnwick.skin"));
    QProcess generator;
    generator.start(QStringLiteral(TARNWICK_SKIN_GENERATOR), {output});
    // Also false when the generator could not be started or runs longer than Qt's default wait of
    // 30 seconds.
    QVERIFY(generator.waitForFinished());
    QCOMPARE(generator.exitCode(), 0);
    QFile file(output);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Compared byte for byte, so the generator has to give the same output on every run, and a
    // change to what it draws needs the built-in stream renewed with it.
    QVERIFY(file.readAll() == TCompressedStoredSkin::builtInStream());
}

void TestSkinData::damagedStreamFailsCleanly_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QString>("message");

    const QByteArray good = TCompressedStoredSkin::builtInStream();
    const QString truncated
        = QStringLiteral("The stored skin is truncated: its zlib stream ends early");
    // Failure messages name section and key in lower case: the rows write [Button] and Rect and
    // expect [button] and rect.
    const QByteArray ini = "[Skin]\n[Button]\nPicture=controls.bmp\nRect=0,0,8,28\n";
    const TSkinArchive::Entry picture {QStringLiteral("controls.bmp"), bmp(8, 28)};

    QTest::newRow("empty") << QByteArray() << truncated;
    QTest::newRow("cut in half") << good.left(good.size() / 2) << truncated;
    // The missing byte belongs to the checksum that ends a zlib stream, so the skin's content is
    // complete and the stream must be refused all the same.
    QTest::newRow("last byte missing") << good.chopped(1) << truncated;
    // A zlib header is valid only when its first two bytes, read as one number, divide by 31. Here
    // "s" and "k" give 115 * 256 + 107 = 29547, which leaves 4.
    QTest::newRow("not zlib") << QByteArray("skin.ini")
                              << "The stored skin is corrupt: incorrect header check";
    QTest::newRow("bytes changed") << flippedInTheMiddle(good) << "";
    QTest::newRow("data after the stream")
        << good + "xyz"
        << "The stored skin is corrupt: data follows its zlib stream";
    QTest::newRow("not a container") << TSkinArchive::deflate("[Skin]\n")
                                     << "The stored skin is damaged: it is not a skin container";
    // Cut before deflating, so the zlib stream is whole and the container's own check has to
    // notice the loss.
    QTest::newRow("container cut short")
        << TSkinArchive::deflate(TSkinArchive::pack({picture}).chopped(5))
        << "The stored skin is damaged: its entry data runs past the end of the container";
    QTest::newRow("no ini") << skinStream(QByteArray(), {picture})
                            << "The stored skin holds no \"skin.ini\"";
    QTest::newRow("picture not a BMP")
        << skinStream(ini, {{QStringLiteral("controls.bmp"), "BMnonsense"}})
        << "The stored skin's picture \"controls.bmp\" is not a readable BMP";
    // Three bytes are one 24-bit pixel: of the 8 * 3 * 28 = 672 bytes of pixels, 669 are left.
    QTest::newRow("picture cut short")
        << skinStream(ini, {{QStringLiteral("controls.bmp"), bmp(8, 28).chopped(3)}})
        << "The stored skin's picture \"controls.bmp\" is not a readable BMP";
    QTest::newRow("picture of 8 bits a pixel")
        << skinStream(ini, {{QStringLiteral("controls.bmp"), indexedBmp(8, 28)}})
        << "The stored skin's picture \"controls.bmp\" is not a readable BMP";
    QTest::newRow("missing picture")
        << skinStream(ini, {})
        << "The skin's ini: [button] names the picture \"controls.bmp\", "
           "which the stored skin does not hold";
    // One row too many: the picture is 28 pixels high and the cell asks for 29.
    QTest::newRow("cell outside its picture")
        << skinStream("[Button]\nPicture=controls.bmp\nRect=0,0,8,29\n", {picture})
        << "The skin's ini: [button] rect=0,0,8,29 is not a valid value";
    QTest::newRow("line of no kind")
        << skinStream("[Skin]\nnonsense\n", {})
        << "skin.ini, line 2: \"nonsense\" is neither a section nor a value";
}

void TestSkinData::damagedStreamFailsCleanly()
{
    QFETCH(QByteArray, stream);
    QFETCH(QString, message);

    TCompressedStoredSkin good;
    good.setFileName(QStringLiteral("skin.ini"));
    good.setCompressedStream(TCompressedStoredSkin::builtInStream());
    TSkinData data;
    // The object name becomes the prefix of the failure message, and the comparisons below include
    // it.
    data.setObjectName(QStringLiteral("bsSkinData1"));
    data.setCompressedStoredSkin(&good);
    // Attached after the good skin is loaded, so the signal of that load is not counted.
    QSignalSpy changed(&data, &TSkinData::skinChanged);

    TCompressedStoredSkin damaged;
    damaged.setFileName(QStringLiteral("skin.ini"));
    damaged.setCompressedStream(stream);
    try {
        data.setCompressedStoredSkin(&damaged);
        QFAIL("a damaged skin loaded");
    } catch (const TFailure &failure) {
        // An empty message leaves the exact wording open, since the error zlib reports depends on
        // which bytes were hit. Only the start of the text is then compared.
        if (message.isEmpty())
            QVERIFY2(
                failure.message().startsWith(QLatin1String("bsSkinData1: The stored skin is ")),
                qPrintable(failure.message()));
        else
            QCOMPARE(failure.message(), QStringLiteral("bsSkinData1: ") + message);
    }
    // Nothing of the damaged skin was taken: the one held before is whole.
    QCOMPARE(changed.count(), 0);
    // The data must still point to the good skin. damaged is destroyed before data, so a pointer
    // kept to it would dangle.
    QCOMPARE(data.compressedStoredSkin(), &good);
    QCOMPARE(data.part(QStringLiteral("button"))->pictureHeight(), 28);
    QCOMPARE(data.frameMargins(), QMargins(4, 30, 4, 4));
}

TARNWICK_TEST_MAIN(TestSkinData)
#include "tst_skindata.moc"
