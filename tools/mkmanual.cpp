// Makes the user manual: the Markdown source (docs/manual/manual.md) laid out
// on A4 pages in a Japanese font and written as a PDF file with a bookmark
// for every chapter and section. The build runs it, so the manual beside the
// program always follows its source.
//
// Lines break by the rules of Japanese text: no line begins with a closing
// bracket, "、", "。", a small kana or the like, and none ends with an opening
// bracket (keepJapaneseLineBreaks).
//
// Code spans (commands, file names) are never broken across lines and copy
// out of the PDF as they were written; a table's header row is repeated on
// every page the table runs over, and a table is moved to the next page with
// its heading when it would fit there whole or would leave only its header
// and a row or two at the foot of a page.
//
// Usage: kivuna-mkmanual SOURCE.md OUTPUT.pdf [PNG-FOLDER]
// With a third argument every page is also drawn as page-N.png into that
// folder, for looking at the layout.
//
// Two things the toolkit's PDF writer does not do are done here after it:
// - Text copied or searched in the PDF comes from the fonts' ToUnicode maps,
//   which the writer fills with the lowest code point the font maps to each
//   glyph. A Japanese font draws 日 and the radical ⽇, ・ and ‧, with one
//   glyph, so the maps said ⽇ and ‧. Every code point the manual does not
//   hold is set back to the character of the manual drawn with that glyph.
// - The outline (bookmarks): the writer has none, so the objects are added
//   and the file written again with a new cross-reference table.
#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextFrameFormat>
#include <QTextLayout>
#include <QTextObjectInterface>
#include <QTextTable>
#include <algorithm>
#include <cmath>
#include <memory>
#include <cstdio>
#include <stdexcept>

namespace {

const char *const kFamilies[] = {"Noto Sans CJK JP", "Noto Sans JP", "IPAGothic"};
constexpr int kDpi = 300;

QFont bodyFont()
{
    QFont f;
    QStringList families;
    for (const char *name : kFamilies) families << QString::fromUtf8(name);
    f.setFamilies(families);
    f.setPointSizeF(10.5);
    // Glyphs straight from the font's character map: shaping replaces the
    // digit of "[F4]" by a glyph no character maps to, which then copies as
    // nothing. Japanese needs no shaping.
    f.setKerning(false);
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

// A code span is one inline object, so a line never breaks inside it (the
// line breaking rules break after a hyphen or a slash). It draws its text as
// the text of the document is drawn: the same characters, the same font.
constexpr int kCodeSpanObject = QTextFormat::UserObject + 1;
constexpr int kCodeSpanText = QTextFormat::UserProperty + 1;

class CodeSpans : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    QSizeF intrinsicSize(QTextDocument *doc, int, const QTextFormat &format) override
    {
        const auto layout = lineOf(doc, format);
        const QTextLine line = layout->lineAt(0);
        // The object stands on the baseline: its height is the ascent.
        return QSizeF(line.naturalTextWidth(), line.ascent());
    }
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc, int, const QTextFormat &format) override
    {
        const auto layout = lineOf(doc, format);
        layout->draw(painter, QPointF(rect.left(), rect.bottom() - layout->lineAt(0).ascent()));
    }

private:
    static std::unique_ptr<QTextLayout> lineOf(QTextDocument *doc, const QTextFormat &format)
    {
        auto layout = std::make_unique<QTextLayout>(format.stringProperty(kCodeSpanText), format.toCharFormat().font(),
                                                    doc->documentLayout()->paintDevice());
        QTextOption o;
        o.setWrapMode(QTextOption::NoWrap);
        layout->setTextOption(o);
        layout->beginLayout();
        layout->createLine();
        layout->endLayout();
        return layout;
    }
};

// Turns every code span outside code blocks into a code span object; returns
// their texts (the text the PDF holds beside the document's plain text).
QStringList codeSpansToObjects(QTextDocument &doc)
{
    struct Span {
        int from, length;
        QString text;
        QTextCharFormat format;
    };
    QList<Span> spans;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (b.blockFormat().nonBreakableLines()) continue;   // a code block keeps its lines as they are
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.isValid() && f.charFormat().fontFixedPitch() && !f.text().trimmed().isEmpty())
                spans.append({f.position(), f.length(), f.text(), f.charFormat()});
        }
    }
    QStringList texts;
    for (auto it = spans.crbegin(); it != spans.crend(); ++it) {
        QTextCursor c(&doc);
        c.setPosition(it->from);
        c.setPosition(it->from + it->length, QTextCursor::KeepAnchor);
        QTextCharFormat f = it->format;
        f.setObjectType(kCodeSpanObject);
        f.setProperty(kCodeSpanText, it->text);
        c.insertText(QString(QChar::ObjectReplacementCharacter), f);
        texts.prepend(it->text);
    }
    return texts;
}

// The source in the manual's font, without margins of its own (the page
// margins are the writer's). Every chapter starts on a new page.
void fill(QTextDocument &doc, const QString &markdown)
{
    doc.setDefaultFont(bodyFont());
    doc.setDefaultStyleSheet(QString());
    doc.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    QTextFrameFormat root = doc.rootFrame()->frameFormat();
    root.setMargin(0);
    doc.rootFrame()->setFrameFormat(root);
    doc.setDocumentMargin(0);
    // Tables: text kept off the cell borders (padding in 1/96 inch: about half a millimetre).
    for (QTextFrame *f : doc.rootFrame()->childFrames()) {
        if (auto *t = qobject_cast<QTextTable *>(f)) {
            QTextTableFormat tf = t->format();
            tf.setCellPadding(2);
            // The first row is the header: repeated on each page the table runs over.
            tf.setHeaderRowCount(1);
            t->setFormat(tf);
        }
    }
    bool first = true;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (b.blockFormat().headingLevel() != 2) continue;
        if (first) {
            first = false;
            continue;
        }
        QTextBlockFormat f;
        f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        QTextCursor(b).mergeBlockFormat(f);
    }
}

// ---- Japanese line breaking --------------------------------------------------

// Characters no line begins with: closing brackets and quotes, the comma and
// full stop and the other marks that close a phrase, small kana, the
// prolonged sound mark, iteration marks, dashes that join, and the per cent
// sign that belongs to its number.
bool noLineStart(char32_t c)
{
    static const QSet<char32_t> chars = [] {
        QSet<char32_t> s;
        for (char32_t c : QStringLiteral("）)」』】〕］]｝}〉》〙〗｣’”»"
                                         "、。，．,.・：:；;？?！!‼⁇⁈⁉"
                                         "ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶ"
                                         "ｧｨｩｪｫｬｭｮｯ"
                                         "ーｰ々〻ゝゞヽヾ"
                                         "‐゠–〜"
                                         "%％")
                                 .toUcs4())
            s.insert(c);
        for (char32_t c = 0x31F0; c <= 0x31FF; ++c) s.insert(c);   // small katakana for Ainu
        return s;
    }();
    return chars.contains(c);
}

// Characters no line ends with: opening brackets and quotes.
bool noLineEnd(char32_t c)
{
    static const QSet<char32_t> chars = [] {
        QSet<char32_t> s;
        for (char32_t c : QStringLiteral("（(「『【〔［[｛{〈《〘〖｢‘“«").toUcs4()) s.insert(c);
        return s;
    }();
    return chars.contains(c);
}

// The character at a position of a block's text, a surrogate pair whole.
char32_t charAt(const QString &text, int i)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    if (c.isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate()) return QChar::surrogateToUcs4(text.at(i - 1), c);
    return c.unicode();
}

// The last character before a position that is not white space (0 when none
// from `from` on).
char32_t lastBefore(const QString &text, int from, int at)
{
    for (int i = at - 1; i >= from; --i) {
        const char32_t c = charAt(text, i);
        if (!QChar::isSpace(c) && !QChar::isLowSurrogate(text.at(i).unicode())) return c;
    }
    return 0;
}

// A line of a block may start at `at` (the line before starts at `from`).
bool breakAllowed(const QString &text, int from, int at)
{
    return !noLineStart(charAt(text, at)) && !noLineEnd(lastBefore(text, from, at));
}

// The layout breaks lines by the Unicode rules. Those leave breaks that
// Japanese text does not take: on either side of an inline object (a code
// span), so that "（`file`）" may put "）" at the start of a line; and after
// a space, before "%". So after the layout every line that would begin with
// a character that never begins one, or whose line before would end with an
// opening bracket, is broken earlier instead: at the nearest place before it
// where the Unicode rules (QTextBoundaryFinder) and these rules both allow a
// break, by a line separator there; the characters before the old break go
// down to the next line with the one that may not begin it. The document is
// laid out again after each move, since the rest of the paragraph (and the
// columns of a table) move with it. A line the source breaks itself stays.
void keepJapaneseLineBreaks(QTextDocument &doc, qreal width)
{
    doc.setTextWidth(width);
    // Each move breaks a line in two: never more moves than characters.
    const int most = doc.characterCount();
    for (int moves = 0; moves < most; ++moves) {
        doc.size();   // lays the document out
        bool moved = false;
        for (QTextBlock b = doc.begin(); b.isValid() && !moved; b = b.next()) {
            if (b.blockFormat().nonBreakableLines()) continue;
            const QTextLayout *layout = b.layout();
            if (!layout || layout->lineCount() < 2) continue;
            const QString text = b.text();
            for (int i = 1; i < layout->lineCount() && !moved; ++i) {
                const int from = layout->lineAt(i - 1).textStart(), at = layout->lineAt(i).textStart();
                if (at <= from || at >= text.size() || text.at(at - 1) == QChar::LineSeparator) continue;
                if (breakAllowed(text, from, at)) continue;
                QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
                for (int p = at - 1; p > from && !moved; --p) {
                    breaks.setPosition(p);
                    if (!breaks.isAtBoundary() || !breakAllowed(text, from, p)) continue;
                    QTextCursor c(&doc);
                    c.setPosition(b.position() + p);
                    // The separator is text, never part of a code span object.
                    QTextCharFormat f = c.charFormat();
                    f.setObjectType(QTextFormat::NoObject);
                    f.clearProperty(kCodeSpanText);
                    c.insertText(QString(QChar::LineSeparator), f);
                    moved = true;
                }
            }
        }
        if (!moved) return;
    }
}

struct Heading {
    int level = 0;
    QString title;
    int page = 0;   // from 0
    qreal y = 0;    // device pixels from the top of the page's text area
};

// The pages: the text area of each page less a footer line for the page number.
struct Pages {
    QSizeF area;      // device pixels
    qreal body = 0;   // height of the text on a page
    int count = 0;
    QList<Heading> headings;
};

void tablesIn(QTextFrame *frame, QList<QTextTable *> &out)
{
    for (QTextFrame *f : frame->childFrames()) {
        if (auto *t = qobject_cast<QTextTable *>(f)) out.append(t);
        tablesIn(f, out);
    }
}

// The fewest rows a table leaves under its header at the foot of a page.
constexpr int kFewestRows = 3;

// Tables and page breaks: a table that fits on a page is not split; a longer
// one starts on a new page rather than leave its header and fewer than
// kFewestRows rows at the foot of one. A table moved to the next page takes
// its heading and the line that leads into it along. The layout is done again
// after each move, as everything below it moves too.
void placeTables(QTextDocument &doc, qreal width, qreal body)
{
    QList<QTextTable *> tables;
    tablesIn(doc.rootFrame(), tables);
    if (tables.isEmpty()) return;
    QAbstractTextDocumentLayout *layout = doc.documentLayout();
    // Each table's height on one endless page.
    doc.setTextWidth(width);
    doc.size();
    QHash<QTextTable *, qreal> height;
    for (QTextTable *t : std::as_const(tables)) height.insert(t, layout->frameBoundingRect(t).height());
    doc.setPageSize(QSizeF(width, body));
    auto pageOf = [body](qreal y) { return int(std::floor((y + 1) / body)); };
    for (QTextTable *t : std::as_const(tables)) {
        doc.pageCount();   // lays the document out again
        auto rowTop = [&](int row) { return layout->blockBoundingRect(t->cellAt(row, 0).firstCursorPosition().block()).top(); };
        const int first = pageOf(rowTop(0));
        const bool split = first != pageOf(layout->frameBoundingRect(t).bottom() - 2);
        // What moves with the table: the heading and lead-in line above it.
        QTextBlock anchor;
        QTextBlock b = t->cellAt(0, 0).firstCursorPosition().block().previous();
        while (b.isValid() && b.text().trimmed().isEmpty()) b = b.previous();
        if (b.isValid() && doc.frameAt(b.position()) == t->parentFrame()) {
            const QString text = b.text().trimmed();
            if (text.endsWith(QChar(0xFF1A)) || text.endsWith(QLatin1Char(':'))) {
                anchor = b;
                b = b.previous();
                while (b.isValid() && b.text().trimmed().isEmpty()) b = b.previous();
            }
            if (b.isValid() && b.blockFormat().headingLevel() > 0 && doc.frameAt(b.position()) == t->parentFrame())
                anchor = b;
        }
        const qreal top = anchor.isValid() ? layout->blockBoundingRect(anchor).top() : rowTop(0);
        bool move = pageOf(top) < first;   // the heading left at the foot of the page before
        if (!move && split) {
            const int header = qMin(t->format().headerRowCount(), t->rows());
            int onFirst = 0;
            for (int row = header; row < t->rows(); ++row) onFirst += pageOf(rowTop(row)) == first;
            move = height.value(t) <= body - 2 || onFirst < kFewestRows;
        }
        if (!move || top - pageOf(top) * body < 2) continue;   // at the top of its page already
        if (anchor.isValid()) {
            QTextBlockFormat f;
            f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            QTextCursor(anchor).mergeBlockFormat(f);
        } else {
            QTextTableFormat f = t->format();
            f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            t->setFormat(f);
        }
    }
}

Pages paginate(QTextDocument &doc, QPaintDevice *device, const QSizeF &area)
{
    Pages p;
    p.area = area;
    p.body = area.height() - 0.9 / 2.54 * kDpi;
    doc.documentLayout()->setPaintDevice(device);
    keepJapaneseLineBreaks(doc, area.width());
    placeTables(doc, area.width(), p.body);
    doc.setPageSize(QSizeF(area.width(), p.body));
    p.count = doc.pageCount();
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const int level = b.blockFormat().headingLevel();
        if (level < 2 || level > 3 || !b.layout() || b.layout()->lineCount() == 0) continue;
        const qreal top = doc.documentLayout()->blockBoundingRect(b).top() + b.layout()->lineAt(0).y();
        // The layout keeps positions in 1/64 pixels: a block moved to the top
        // of a page may lie a fraction above the page's start.
        const int page = int((top + 1) / p.body);
        p.headings.append({level, b.text().trimmed(), page, qMax<qreal>(0, top - page * p.body)});
    }
    return p;
}

void drawPage(QPainter &painter, QTextDocument &doc, const Pages &pages, int i)
{
    painter.save();
    painter.translate(0, -i * pages.body);
    const QRectF page(0, i * pages.body, pages.area.width(), pages.body);
    painter.setClipRect(page);
    // A line the layout moved to the next page may lie a fraction of a pixel
    // above that page's start (positions are kept in 1/64 pixels). Drawn
    // here as well, it would be clipped away but stay in the page's text:
    // copied, searched and read aloud at the foot of this page. The layout
    // draws the lines that reach into its clip, so its clip ends a little
    // above the page's foot, where no line of this page starts.
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.clip = page.adjusted(0, 0, 0, -2);
    doc.documentLayout()->draw(&painter, ctx);
    painter.restore();
    QFont f = bodyFont();
    f.setPixelSize(qRound(9.0 * kDpi / 72));
    painter.setFont(f);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(0, pages.body, pages.area.width(), pages.area.height() - pages.body),
                     Qt::AlignHCenter | Qt::AlignBottom, QString::number(i + 1));
}

// ---- the PDF file, rewritten ---------------------------------------------------

struct PdfFile {
    QByteArray header;              // up to the first object
    QMap<int, QByteArray> objects;  // "N 0 obj ... endobj\n" by number
    int root = 0;
    int info = 0;
};

[[noreturn]] void fail(const char *what) { throw std::runtime_error(what); }

int trailerRef(const QByteArray &trailer, const char *key)
{
    const QRegularExpression re(QStringLiteral("/%1\\s+(\\d+)\\s+0\\s+R").arg(QLatin1String(key)));
    const auto m = re.match(QString::fromLatin1(trailer));
    if (!m.hasMatch()) fail("PDF trailer without its references");
    return m.captured(1).toInt();
}

// Reads the objects by the cross-reference table: each runs from its offset
// to the next object (or the table), so binary streams are never scanned.
PdfFile readPdf(const QByteArray &bytes)
{
    PdfFile pdf;
    const int sx = bytes.lastIndexOf("startxref");
    if (sx < 0) fail("PDF without startxref");
    const int xref = bytes.mid(sx + 9).trimmed().split('\n').value(0).trimmed().toInt();
    if (xref <= 0 || !bytes.mid(xref).startsWith("xref")) fail("PDF without a cross-reference table");
    const QList<QByteArray> lines = bytes.mid(xref, sx - xref).split('\n');
    const QList<QByteArray> range = lines.value(1).trimmed().split(' ');
    const int first = range.value(0).toInt();
    const int count = range.value(1).toInt();
    QList<QPair<int, int>> offsets;   // offset, number
    for (int i = 0; i < count; ++i) {
        const QByteArray e = lines.value(2 + i).trimmed();
        if (!e.endsWith('n')) continue;
        offsets.append({e.left(10).toInt(), first + i});
    }
    if (offsets.isEmpty()) fail("PDF without objects");
    std::sort(offsets.begin(), offsets.end());
    pdf.header = bytes.left(offsets.first().first);
    for (int i = 0; i < offsets.size(); ++i) {
        const int from = offsets[i].first;
        const int to = i + 1 < offsets.size() ? offsets[i + 1].first : xref;
        pdf.objects.insert(offsets[i].second, bytes.mid(from, to - from));
    }
    const QByteArray trailer = bytes.mid(bytes.indexOf("trailer", xref));
    pdf.root = trailerRef(trailer, "Root");
    pdf.info = trailerRef(trailer, "Info");
    return pdf;
}

QByteArray writePdf(const PdfFile &pdf)
{
    QByteArray out = pdf.header;
    const int size = pdf.objects.lastKey() + 1;
    QList<qint64> offsets(size, -1);
    for (auto it = pdf.objects.cbegin(); it != pdf.objects.cend(); ++it) {
        offsets[it.key()] = out.size();
        out += it.value();
        if (!out.endsWith('\n')) out += '\n';
    }
    const qint64 xref = out.size();
    out += "xref\n0 " + QByteArray::number(size) + "\n";
    for (int i = 0; i < size; ++i) {
        if (offsets[i] < 0) out += "0000000000 65535 f \n";
        else out += QByteArray::number(offsets[i]).rightJustified(10, '0') + " 00000 n \n";
    }
    out += "trailer\n<<\n/Size " + QByteArray::number(size) + "\n/Info " + QByteArray::number(pdf.info)
           + " 0 R\n/Root " + QByteArray::number(pdf.root) + " 0 R\n>>\nstartxref\n" + QByteArray::number(xref)
           + "\n%%EOF\n";
    return out;
}

QByteArray object(int number, const QByteArray &body)
{
    return QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n";
}

// The dictionary of an object, without its stream.
QByteArray dictOf(const QByteArray &obj)
{
    const int s = obj.indexOf("stream");
    return s < 0 ? obj : obj.left(s);
}

// The code points the ToUnicode maps give for glyphs the manual drew with
// another character: for each character of the manual, its glyph in the
// body font names it; a map entry that is not a character of the manual is
// replaced by the manual's character with the same glyph.
class TextFixer {
public:
    TextFixer(const QString &text, const QRawFont &font) : m_font(font)
    {
        const QList<uint> chars = text.toUcs4();
        for (uint c : chars) m_chars.insert(c);
        QList<uint> sorted(m_chars.cbegin(), m_chars.cend());
        std::sort(sorted.begin(), sorted.end());
        for (uint c : sorted) {
            const quint32 g = glyph(c);
            if (g && !m_byGlyph.contains(g)) m_byGlyph.insert(g, c);
        }
    }

    uint fix(uint u) const
    {
        if (u < 0x20) return 0x20;   // tab and the like: the space glyph
        if (m_chars.contains(u)) return u;
        const quint32 g = glyph(u);
        return g ? m_byGlyph.value(g, u) : u;
    }

private:
    quint32 glyph(uint c) const
    {
        const QList<quint32> g = m_font.glyphIndexesForString(QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1));
        return g.size() == 1 ? g.first() : 0;
    }

    QRawFont m_font;
    QSet<uint> m_chars;
    QHash<quint32, uint> m_byGlyph;
};

// Rewrites the destination code points of one ToUnicode CMap (bfchar pairs
// and bfrange arrays or single-code ranges).
QByteArray fixCMap(const QByteArray &cmap, const TextFixer &fixer)
{
    const QString text = QString::fromLatin1(cmap);
    QString out;
    const QStringList lines = text.split('\n');
    static const QRegularExpression hex(QStringLiteral("<([0-9A-Fa-f]{4})>"));
    auto fixHex = [&](const QString &h) {
        const uint u = h.toUInt(nullptr, 16);
        if (u >= 0xD800 && u <= 0xDFFF) return h;
        return QStringLiteral("%1").arg(fixer.fix(u), 4, 16, QLatin1Char('0')).toUpper();
    };
    enum { None, Chars, Ranges } section = None;
    for (QString line : lines) {
        const QString t = line.trimmed();
        if (t.endsWith(QLatin1String("beginbfchar"))) section = Chars;
        else if (t.endsWith(QLatin1String("beginbfrange"))) section = Ranges;
        else if (t == QLatin1String("endbfchar") || t == QLatin1String("endbfrange")) section = None;
        else if (section != None) {
            // Codes after the source code (bfchar) or after the source range (bfrange).
            QList<QRegularExpressionMatch> codes;
            for (auto it = hex.globalMatch(line); it.hasNext();) codes.append(it.next());
            const int skip = section == Chars ? 1 : 2;
            const bool single = section == Ranges && codes.size() == 3 && !line.contains('[')
                                && codes[0].captured(1).compare(codes[1].captured(1), Qt::CaseInsensitive) == 0;
            if (section == Chars || single || line.contains('[')) {
                for (int i = int(codes.size()) - 1; i >= skip; --i)
                    line.replace(codes[i].capturedStart(1), 4, fixHex(codes[i].captured(1)));
            }
        }
        out += line + '\n';
    }
    out.chop(1);
    return out.toLatin1();
}

void fixToUnicode(PdfFile &pdf, const TextFixer &fixer)
{
    static const QRegularExpression ref(QStringLiteral("/ToUnicode\\s+(\\d+)\\s+0\\s+R"));
    QSet<int> maps;
    for (const QByteArray &obj : std::as_const(pdf.objects))
        for (auto it = ref.globalMatch(QString::fromLatin1(dictOf(obj))); it.hasNext();) maps.insert(it.next().captured(1).toInt());
    if (maps.isEmpty()) fail("PDF without ToUnicode maps");
    for (int n : std::as_const(maps)) {
        const QByteArray obj = pdf.objects.value(n);
        const QByteArray dict = dictOf(obj);
        if (dict.contains("/Filter")) fail("compressed ToUnicode map");
        const int s = obj.indexOf("stream", dict.size());
        int from = s + 6;
        if (obj.at(from) == '\r') ++from;
        if (obj.at(from) == '\n') ++from;
        const int to = obj.indexOf("endstream", from);
        int end = to;
        if (end > from && obj.at(end - 1) == '\n') --end;
        if (end > from && obj.at(end - 1) == '\r') --end;
        const QByteArray stream = fixCMap(obj.mid(from, end - from), fixer);
        static const QRegularExpression length(QStringLiteral("/Length\\s+\\d+\\b(?!\\s+\\d+\\s+R)"));
        QString d = QString::fromLatin1(dict);
        if (!d.contains(length)) fail("ToUnicode map without a direct length");
        d.replace(length, QStringLiteral("/Length %1").arg(stream.size()));
        pdf.objects[n] = d.toLatin1() + "stream\n" + stream + "\nendstream\nendobj\n";
    }
}

QByteArray pdfText(const QString &s)
{
    QByteArray hex = "<FEFF";
    for (QChar c : s) hex += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return hex + ">";
}

// Bookmarks: the chapters, each with its sections, opened at the heading.
void addOutline(PdfFile &pdf, const Pages &pages, const QPageLayout &layout)
{
    static const QRegularExpression kids(QStringLiteral("/Kids\\s*\\[([^\\]]*)\\]"));
    static const QRegularExpression pagesRef(QStringLiteral("/Pages\\s+(\\d+)\\s+0\\s+R"));
    const QByteArray catalog = pdf.objects.value(pdf.root);
    const auto pm = pagesRef.match(QString::fromLatin1(catalog));
    if (!pm.hasMatch()) fail("PDF catalog without pages");
    const auto km = kids.match(QString::fromLatin1(pdf.objects.value(pm.captured(1).toInt())));
    if (!km.hasMatch()) fail("PDF page tree without kids");
    QList<int> pageObjects;
    static const QRegularExpression num(QStringLiteral("(\\d+)\\s+0\\s+R"));
    for (auto it = num.globalMatch(km.captured(1)); it.hasNext();) pageObjects.append(it.next().captured(1).toInt());
    if (pageObjects.size() != pages.count) fail("PDF pages differ from the layout");
    if (pages.headings.isEmpty()) return;

    const QRectF full = layout.fullRect(QPageLayout::Point);
    const QRectF paint = layout.paintRect(QPageLayout::Point);
    const qreal toPt = 72.0 / kDpi;

    // Items: chapters (level 2) at the top, sections (level 3) under the last chapter.
    struct Item {
        int number = 0;
        int parent = -1;   // index into items, -1 for the outline root
        QList<int> children;
    };
    const int rootNumber = pdf.objects.lastKey() + 1;
    QList<Item> items;
    QList<int> top;
    for (int i = 0; i < pages.headings.size(); ++i) {
        Item it;
        it.number = rootNumber + 1 + i;
        if (pages.headings[i].level == 3 && !top.isEmpty()) {
            it.parent = top.last();
            items[top.last()].children.append(i);
        } else {
            top.append(i);
        }
        items.append(it);
    }
    auto ref = [](int n) { return QByteArray::number(n) + " 0 R"; };
    for (int i = 0; i < items.size(); ++i) {
        const Heading &h = pages.headings[i];
        const QList<int> &siblings = items[i].parent < 0 ? top : items[items[i].parent].children;
        const int at = int(siblings.indexOf(i));
        QByteArray d = "<<\n/Title " + pdfText(h.title) + "\n/Parent "
                       + ref(items[i].parent < 0 ? rootNumber : items[items[i].parent].number) + "\n";
        if (at > 0) d += "/Prev " + ref(items[siblings[at - 1]].number) + "\n";
        if (at + 1 < siblings.size()) d += "/Next " + ref(items[siblings[at + 1]].number) + "\n";
        if (!items[i].children.isEmpty()) {
            d += "/First " + ref(items[items[i].children.first()].number) + "\n/Last "
                 + ref(items[items[i].children.last()].number) + "\n/Count "
                 + QByteArray::number(items[i].children.size()) + "\n";
        }
        const qreal y = full.height() - paint.top() - h.y * toPt + 4;
        d += "/Dest [" + ref(pageObjects.value(h.page)) + " /XYZ " + QByteArray::number(paint.left(), 'f', 1) + " "
             + QByteArray::number(y, 'f', 1) + " null]\n>>";
        pdf.objects.insert(items[i].number, object(items[i].number, d));
    }
    pdf.objects.insert(rootNumber, object(rootNumber, "<<\n/Type /Outlines\n/First " + ref(items[top.first()].number)
                                                          + "\n/Last " + ref(items[top.last()].number) + "\n/Count "
                                                          + QByteArray::number(items.size()) + "\n>>"));
    // The catalog names the outline and opens the file with it shown.
    const int close = catalog.lastIndexOf(">>");
    if (close < 0) fail("PDF catalog without its dictionary");
    pdf.objects[pdf.root] = catalog.left(close) + "/Outlines " + ref(rootNumber) + "\n/PageMode /UseOutlines\n"
                            + catalog.mid(close);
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
    CodeSpans codeSpans;
    doc.documentLayout()->registerHandler(kCodeSpanObject, &codeSpans);
    fill(doc, markdown);
    const QStringList codeTexts = codeSpansToObjects(doc);

    // The writer stays until the end: the layout measures with it, also for
    // the pictures of the pages.
    QByteArray written;
    QBuffer buffer(&written);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&buffer);
    pdf.setTitle(doc.metaInformation(QTextDocument::DocumentTitle).isEmpty()
                     ? QStringLiteral("Kivuna 操作マニュアル")
                     : doc.metaInformation(QTextDocument::DocumentTitle));
    pdf.setCreator(QStringLiteral("Kivuna"));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(18, 16, 18, 16), QPageLayout::Millimeter);
    pdf.setResolution(kDpi);
    const Pages pages = paginate(doc, &pdf, QSizeF(pdf.width(), pdf.height()));
    {
        QPainter painter(&pdf);
        for (int i = 0; i < pages.count; ++i) {
            if (i) pdf.newPage();
            drawPage(painter, doc, pages, i);
        }
    }

    try {
        PdfFile file = readPdf(written);
        QString text = doc.toPlainText() + codeTexts.join(QString());
        for (int i = 1; i <= pages.count; ++i) text += QString::number(i);
        fixToUnicode(file, TextFixer(text, QRawFont::fromFont(bodyFont())));
        addOutline(file, pages, pdf.pageLayout());
        written = writePdf(file);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: %s\n", argv[2], e.what());
        return 1;
    }

    const QString part = output + QStringLiteral(".part");
    QFile out(part);
    if (!out.open(QIODevice::WriteOnly) || out.write(written) != written.size() || !out.flush()) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    out.close();
    QFile::remove(output);
    if (!QFile::rename(part, output)) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }

    if (argc > 3) {
        // The same pages as the PDF, at 100 dots per inch.
        const QString folder = QString::fromLocal8Bit(argv[3]);
        QDir().mkpath(folder);
        const qreal scale = 100.0 / kDpi;
        const QSize size = (pages.area * scale).toSize();
        for (int i = 0; i < pages.count; ++i) {
            QImage img(size, QImage::Format_RGB32);
            img.fill(Qt::white);
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(scale, scale);
            drawPage(p, doc, pages, i);
            p.end();
            img.save(folder + QStringLiteral("/page-%1.png").arg(i + 1));
        }
    }
    std::printf("%s\n", qPrintable(output));
    return 0;
}

#include "mkmanual.moc"
