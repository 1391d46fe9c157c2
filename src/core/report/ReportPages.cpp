#include "core/report/ReportParts.h"
#include "core/report/SafeFile.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

namespace pastimo {

namespace {

[[noreturn]] void fail(const QString &message)
{
    throw ReportError(message.toStdString());
}

// QTextLayout::draw draws, besides the lines within its clip, the last line above it: a
// paragraph running over a page break would leave its last line of the page before on the
// next page too, clipped away from sight but still text in the PDF, found by a search and
// copied with the page's text. Once the document is laid out on the device, every wrapped line
// becomes a paragraph of its own, and a page draws only its own paragraphs.
void oneLinePerParagraph(QTextDocument &doc)
{
    struct Wrapped
    {
        int position;
        QList<int> lineStarts; // from the second line on
    };
    std::vector<Wrapped> wrapped;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        if (!layout || layout->lineCount() < 2)
            continue;
        Wrapped w{block.position(), {}};
        for (int i = 1; i < layout->lineCount(); ++i)
            w.lineStarts.append(layout->lineAt(i).textStart());
        wrapped.push_back(std::move(w));
    }
    if (wrapped.empty())
        return;
    QTextCursor cursor(&doc);
    cursor.beginEditBlock();
    // From the end, so that the positions still to come stay where they were.
    for (auto w = wrapped.rbegin(); w != wrapped.rend(); ++w) {
        cursor.setPosition(w->position);
        const QTextBlockFormat whole = cursor.blockFormat();
        QTextBlockFormat line = whole;
        line.setTopMargin(0);
        line.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
        for (qsizetype i = w->lineStarts.size() - 1; i >= 0; --i) {
            line.setBottomMargin(i == w->lineStarts.size() - 1 ? whole.bottomMargin() : 0);
            cursor.setPosition(w->position + w->lineStarts[i]);
            cursor.insertBlock(line, cursor.charFormat());
        }
        QTextBlockFormat first = whole;
        first.setBottomMargin(0);
        cursor.setPosition(w->position);
        cursor.setBlockFormat(first);
    }
    cursor.endEditBlock();
}

QFont footerFont()
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8);
    return font;
}

} // namespace

void paintReport(QPainter &painter, QPagedPaintDevice &device, const std::vector<ReportDay> &days)
{
    const std::unique_ptr<QTextDocument> doc = reportDocument(days);
    // Laid out on the device itself: the fonts measured at its resolution, the table's borders
    // and padding scaled to it, each page as tall as the printable area above the foot line.
    doc->documentLayout()->setPaintDevice(&device);
    const QFont footer = footerFont();
    const qreal footHeight = QFontMetricsF(footer, &device).height() * 2;
    const qreal width = device.width();
    const qreal bodyHeight = device.height() - footHeight;
    doc->setPageSize(QSizeF(width, bodyHeight));
    doc->setUndoRedoEnabled(false);
    doc->documentLayout()->documentSize(); // laid out
    oneLinePerParagraph(*doc);

    const int pages = doc->pageCount();
    for (int page = 0; page < pages; ++page) {
        if (page > 0 && !device.newPage())
            fail(QStringLiteral("La pagina %1 non è stata aggiunta: il documento è incompleto. "
                                "Riprovare. (il dispositivo non accetta una nuova pagina)")
                     .arg(page + 1));
        const QRectF view(0, page * bodyHeight, width, bodyHeight);
        painter.save();
        painter.setClipRect(QRectF(0, 0, width, bodyHeight));
        painter.translate(0, -view.top());
        QAbstractTextDocumentLayout::PaintContext context;
        // A paragraph that begins right at the page's foot belongs to the next page, and one
        // that ends right at its top to the page before: the layout's drawing, which takes
        // both as touching the clip, would draw them here too, out of sight.
        context.clip = view.adjusted(0, 1, 0, -1);
        context.palette.setColor(QPalette::Text, Qt::black);
        doc->documentLayout()->draw(&painter, context);
        painter.restore();

        painter.save();
        painter.setFont(footer);
        painter.setPen(Qt::black);
        const QRectF foot(0, bodyHeight, width, footHeight);
        painter.drawText(foot, Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("Orvi Pastimo"));
        painter.drawText(foot, Qt::AlignRight | Qt::AlignBottom,
                         QStringLiteral("Pagina %1 di %2").arg(page + 1).arg(pages));
        painter.restore();
    }
}

void writePdf(const QString &path, const std::vector<ReportDay> &days)
{
    // Made in memory, then written whole: a day's pages are a few hundred kilobytes.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
        writer.setCreator(QStringLiteral("Orvi Pastimo"));
        writer.setTitle(reportTitle(days));
        QPainter painter;
        if (!painter.begin(&writer))
            fail(QStringLiteral("Il PDF non è stato scritto. Riprovare o scegliere un altro "
                                "file. (il file \"%1\" non accetta il documento)")
                     .arg(path));
        paintReport(painter, writer, days);
        painter.end();
    }
    buffer.close();
    writeFileWhole(path, buffer.data());
}

} // namespace pastimo
