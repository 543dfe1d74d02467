// Makes the user manual: the Markdown source (docs/manual/manual.md) laid out
// on A4 pages in a Japanese font and written as a PDF file. The build runs it,
// so the manual beside the program always follows its source.
//
// Usage: kivuna-mkmanual SOURCE.md OUTPUT.pdf [PNG-FOLDER]
// With a third argument every page is also drawn as page-N.png into that
// folder, for looking at the layout.
#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextFrameFormat>
#include <cstdio>

namespace {

const char *const kFamilies[] = {"Noto Sans CJK JP", "Noto Sans JP", "IPAGothic"};

QFont bodyFont()
{
    QFont f;
    QStringList families;
    for (const char *name : kFamilies) families << QString::fromUtf8(name);
    f.setFamilies(families);
    f.setPointSizeF(10.5);
    return f;
}

// The source in the manual's font, without margins of its own (the page
// margins are the writer's).
void fill(QTextDocument &doc, const QString &markdown)
{
    doc.setDefaultFont(bodyFont());
    doc.setDefaultStyleSheet(QString());
    doc.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    QTextFrameFormat root = doc.rootFrame()->frameFormat();
    root.setMargin(0);
    doc.rootFrame()->setFrameFormat(root);
    doc.setDocumentMargin(0);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: kivuna-mkmanual SOURCE.md OUTPUT.pdf [PNG-FOLDER]\n");
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QString markdown = QString::fromUtf8(in.readAll());

    QTextDocument doc;
    fill(doc, markdown);

    const QString part = output + QStringLiteral(".part");
    {
        QPdfWriter pdf(part);
        pdf.setTitle(doc.metaInformation(QTextDocument::DocumentTitle).isEmpty()
                         ? QStringLiteral("Kivuna 操作マニュアル")
                         : doc.metaInformation(QTextDocument::DocumentTitle));
        pdf.setCreator(QStringLiteral("Kivuna"));
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageMargins(QMarginsF(18, 16, 18, 16), QPageLayout::Millimeter);
        pdf.setResolution(300);
        doc.print(&pdf);
    }
    QFile::remove(output);
    if (!QFile::rename(part, output)) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }

    if (argc > 3) {
        // The same pages as the PDF: A4 less the margins, at 100 dots per inch.
        const QString folder = QString::fromLocal8Bit(argv[3]);
        QDir().mkpath(folder);
        const qreal dpi = 100;
        const QSizeF page((210 - 36) / 25.4 * dpi, (297 - 32) / 25.4 * dpi);
        QTextDocument view;
        fill(view, markdown);
        view.documentLayout()->setPaintDevice(nullptr);
        // Points to pixels at this resolution, as the PDF writer scales them.
        QImage probe(1, 1, QImage::Format_RGB32);
        probe.setDotsPerMeterX(int(dpi / 0.0254));
        probe.setDotsPerMeterY(int(dpi / 0.0254));
        view.documentLayout()->setPaintDevice(&probe);
        view.setPageSize(page);
        for (int i = 0; i < view.pageCount(); ++i) {
            QImage img(page.toSize(), QImage::Format_RGB32);
            img.setDotsPerMeterX(probe.dotsPerMeterX());
            img.setDotsPerMeterY(probe.dotsPerMeterY());
            img.fill(Qt::white);
            QPainter p(&img);
            p.translate(0, -i * page.height());
            view.drawContents(&p, QRectF(0, i * page.height(), page.width(), page.height()));
            p.end();
            img.save(folder + QStringLiteral("/page-%1.png").arg(i + 1));
        }
    }
    std::printf("%s\n", qPrintable(output));
    return 0;
}
