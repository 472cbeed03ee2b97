#include "SkinTreeView.h"

#include "SkinData.h"
#include "SkinFont.h"

#include <QApplication>
#include <QHeaderView>

namespace {

// The colour a part's picture shows in the middle of a state's cell, where no border is.
std::optional<QColor> faceOf(const TSkinData *data, const QString &partName,
                             TSkinPart::State state = TSkinPart::State::Normal)
{
    const TSkinPart *part = data ? data->part(partName) : nullptr;
    if (!part || !part->hasPicture())
        return std::nullopt;
    return part->picture.pixelColor(part->rect(state).center());
}

// The column titles, as high as a line of their font: the view asks for the height each time a
// column changes, and the header would lay out every title's text to find it.
class TTitles : public QHeaderView
{
public:
    // Set up as the tree view sets up its own.
    explicit TTitles(QWidget *parent)
        : QHeaderView(Qt::Horizontal, parent)
    {
        setSectionsMovable(true);
        setStretchLastSection(true);
        setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }

    QSize sizeHint() const override
    {
        QStyleOptionHeader title;
        initStyleOption(&title);
        // A digit and a Chinese character: the Chinese face stands taller than the titles' own.
        title.text = QStringLiteral("0科");
        title.fontMetrics = QFontMetrics(font());
        return {
            length(),
            style()->sizeFromContents(QStyle::CT_HeaderSection, &title, QSize(), this).height()};
    }
};

} // namespace

TSkinTreeView::TSkinTreeView(QWidget *parent)
    : QTreeView(parent)
    , m_link(QStringLiteral("edit"), QPalette::Text, TSkinHeightRule::Free)
{
    setHeader(new TTitles(this));
    m_link.applyFont(this);
}

void TSkinTreeView::setSkinData(TSkinData *data)
{
    m_link.setSkinData(this, data, [this] { applySkin(); });
}

void TSkinTreeView::applySkin()
{
    m_link.applyFont(this);
    TSkinData *data = m_link.skinData();
    const QPalette standard = QApplication::palette(this);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base,
                     faceOf(data, QStringLiteral("edit")).value_or(standard.color(QPalette::Base)));
    const QColor chosen = faceOf(data, QStringLiteral("menu"), TSkinPart::State::Hot)
                              .value_or(standard.color(QPalette::Highlight));
    palette.setColor(QPalette::Highlight, chosen);
    palette.setColor(QPalette::HighlightedText, palette.color(QPalette::Text));
    setPalette(palette);

    // The column titles read as the window's labels do.
    const TSkinPart *label = data ? data->part(QStringLiteral("label")) : nullptr;
    QHeaderView *titles = header();
    titles->setFont(label && label->font ? *label->font : TSkinFont::fallback());
    QPalette titlePalette = titles->palette();
    titlePalette.setColor(
        QPalette::Button,
        faceOf(data, QStringLiteral("label")).value_or(standard.color(QPalette::Button)));
    if (label && label->fontColor.isValid())
        titlePalette.setColor(QPalette::ButtonText, label->fontColor);
    titles->setPalette(titlePalette);
    update();
}
