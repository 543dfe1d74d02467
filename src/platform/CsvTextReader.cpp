/*
 * Reads a code page 932 CSV file record by record and hands out its fields as text. open() has a
 * Splitter fetch the first block, turns down other encodings by it, and takes the column count
 * from the first line. Each next() then has the Splitter cut one record into raw bytes (m_raw),
 * which decodeRecord() turns into the texts that value() returns. Errors are remembered through
 * fail(), after which next() reads nothing until open() or rewind() starts afresh. countRecords()
 * runs a second Splitter over the same path, so the reading position stays where it is.
 */
#include "platform/CsvTextReader.h"

#include <QFileInfo>
#include <QLocale>

namespace {

constexpr qsizetype kBlock = 64 * 1024;

// True when the bytes hold at least one multi-byte UTF-8 sequence and no
// byte that UTF-8 forbids: such a file was written in UTF-8, not in code
// page 932 (real code page 932 text with Japanese in it is never valid
// UTF-8). A sequence cut by the end of the block counts as valid.
bool looksLikeUtf8(const QByteArray &b)
{
    // Plain ASCII leaves this false, since such a file reads the same in both encodings. The UTF-8
    // bytes E3 81 82 set it; the code page 932 bytes 82 A0 for the same character end the check at
    // once, because 82 cannot begin a UTF-8 sequence.
    bool multi = false;
    const qsizetype n = b.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = static_cast<unsigned char>(b[i]);
        int len = 0;
        if (c < 0x80) { ++i; continue; }
        if (c >= 0xC2 && c <= 0xDF) len = 2;
        else if (c >= 0xE0 && c <= 0xEF) len = 3;
        else if (c >= 0xF0 && c <= 0xF4) len = 4;
        else return false;
        for (int k = 1; k < len; ++k) {
            // A sequence cut by the block's end is no evidence of its own: the answer rests on the
            // complete ones before it.
            if (i + k >= n) return multi;
            const unsigned char t = static_cast<unsigned char>(b[i + k]);
            if (t < 0x80 || t > 0xBF) return false;
        }
        multi = true;
        i += len;
    }
    return multi;
}

bool hasByteOrderMark(const QByteArray &b)
{
    // The marks of UTF-8 and of UTF-16 in both byte orders. looksLikeUtf8() alone would not catch
    // the UTF-16 ones, as it answers false at the bytes FF and FE.
    return b.startsWith("\xEF\xBB\xBF") || b.startsWith("\xFF\xFE") || b.startsWith("\xFE\xFF");
}

// A first byte of a double-byte character with nothing after it (the
// decoder would keep it waiting instead of reporting it).
bool endsInLeadByte(const QByteArray &b)
{
    const qsizetype n = b.size();
    // The walk has to start at the front, because a second byte can lie in the range of first
    // bytes. 83 83 is one whole character and gives false; 83 83 83 leaves a first byte over and
    // gives true.
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = static_cast<unsigned char>(b[i]);
        const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        if (!lead) { ++i; continue; }
        if (i + 1 >= n) return true;
        i += 2;
    }
    return false;
}

const QString &emptyText()
{
    // value() returns a reference, so the empty text must outlive the call.
    static const QString e;
    return e;
}

} // namespace

// ---- Splitter ------------------------------------------------------------------------------------

bool CsvTextReader::Splitter::open(const QString &path)
{
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly)) return false;
    m_buf.clear();
    m_pos = 0;
    m_base = 0;
    m_atEof = false;
    m_readError = false;
    // Loads the first block at once, because head() is examined before any record is read. An
    // empty file still opens; its first read() then gives End.
    fill();
    return !m_readError;
}

QString CsvTextReader::Splitter::fileError() const { return m_file.errorString(); }

// Drops the consumed bytes and appends one more block; false at the end of the file or on a read
// error, which m_readError tells apart. Bytes from m_pos on are kept but move to the front, so
// pointers and indexes into m_buf taken before the call are void afterwards.
bool CsvTextReader::Splitter::fill()
{
    if (m_atEof) return false;
    if (m_pos > 0) {
        m_buf.remove(0, m_pos);
        // Keeps m_base + m_pos, the place in the file, unchanged: 0 + 65536 becomes 65536 + 0.
        // split() measures a record's length by this sum across blocks.
        m_base += m_pos;
        m_pos = 0;
    }
    const qsizetype had = m_buf.size();
    m_buf.resize(had + kBlock);
    const qint64 got = m_file.read(m_buf.data() + had, kBlock);
    if (got < 0) {
        m_readError = true;
        m_atEof = true;
        m_buf.resize(had);
        return false;
    }
    m_buf.resize(had + got);
    // Only a read of no bytes means the end; a block that comes back short does not.
    if (got == 0) m_atEof = true;
    return got > 0;
}

// Scans from m_pos and calls fill() whenever the buffer runs out, carrying its state (quoted,
// fieldBytes, lineBytes) over the block boundary. Each turn of the outer loop takes one line, each
// turn of the inner one a run of bytes or a single special character. With Keep false the pointers
// are null and no code touches them.
template <bool Keep>
CsvTextReader::Splitter::Read CsvTextReader::Splitter::split(std::vector<QByteArray> *fields, int *count, int keep)
{
    for (;;) {
        if (m_pos >= m_buf.size() && !fill()) return m_readError ? Read::Failed : Read::End;

        const qint64 start = m_base + m_pos;
        // The record's bytes so far (its line end not counted) past the bound.
        auto tooLong = [&] { return m_base + m_pos - start > kMaxRecordBytes; };
        int n = 0;
        QByteArray *field = nullptr;   // null: a field past the kept ones
        auto startField = [&] {
            if constexpr (Keep) {
                if (n < keep) {
                    // The vector only grows, so an entry may still hold a field of an earlier
                    // record and is cleared before use.
                    if (int(fields->size()) <= n) fields->emplace_back();
                    field = &(*fields)[size_t(n)];
                    field->clear();
                } else {
                    field = nullptr;
                }
            }
            // Counts fields past keep as well, so that the caller can tell that a record has too
            // many.
            ++n;
        };
        startField();
        bool quoted = false;      // inside quotes
        bool fieldBytes = false;  // the field has any byte (quotes included)
        bool lineBytes = false;   // the line has any byte
        for (;;) {
            if (m_pos >= m_buf.size() && !fill()) {
                if (m_readError) return Read::Failed;
                if (quoted) return Read::Unterminated;
                if (!lineBytes) return Read::End;
                if (tooLong()) return Read::TooLong;
                if constexpr (Keep) *count = n;
                return Read::Record;
            }
            // Checked on every turn, so a record outgrows the bound by about one block at most
            // before it is given up. An opening quote that is never closed therefore gives TooLong
            // in a long file, and Unterminated only if the file ends within the bound.
            if (tooLong()) return Read::TooLong;
            const char *p = m_buf.constData();
            const qsizetype end = m_buf.size();
            qsizetype i = m_pos;
            if (quoted) {
                // Copy up to the next quote in one go.
                qsizetype j = i;
                while (j < end && p[j] != '"') ++j;
                if constexpr (Keep) { if (field) field->append(p + i, j - i); }
                m_pos = j;
                if (j == end) continue;
                // p[j] is a quote: doubled, or the closing one.
                if (j + 1 >= end) {
                    // The quote is the last byte in memory, and only the next one tells whether it
                    // is doubled. m_pos still points at the quote, so fill() keeps it and the next
                    // turn meets it again with its successor.
                    if (fill()) continue;   // look at the next byte first
                    ++m_pos;                // end of file: the closing quote
                    quoted = false;
                    continue;
                }
                if (p[j + 1] == '"') {
                    if constexpr (Keep) { if (field) field->append('"'); }
                    m_pos = j + 2;
                } else {
                    m_pos = j + 1;
                    quoted = false;
                }
                continue;
            }
            // Outside quotes: copy plain bytes up to a separator, line end or quote.
            qsizetype j = i;
            while (j < end && p[j] != ',' && p[j] != '\r' && p[j] != '\n' && p[j] != '"') ++j;
            if (j > i) {
                if constexpr (Keep) { if (field) field->append(p + i, j - i); }
                fieldBytes = lineBytes = true;
            }
            m_pos = j;
            if (j == end) continue;
            const char c = p[j];
            if (c == '"') {
                // A quote opens a quoted field only as the field's first byte. So a"b stays a"b,
                // while "ab"c gives abc, the text after the closing quote being added to the
                // field.
                if (!fieldBytes) quoted = true;              // opening quote
                else if constexpr (Keep) { if (field) field->append('"'); } // a quote inside plain text stays
                fieldBytes = lineBytes = true;
                m_pos = j + 1;
                continue;
            }
            if (c == ',') {
                m_pos = j + 1;
                lineBytes = true;
                // A comma always begins another field, even right before the line end: the line
                // "a," has two fields, the second empty.
                startField();
                fieldBytes = false;
                continue;
            }
            // Line end: CR LF, LF or CR.
            if (tooLong()) return Read::TooLong;
            m_pos = j + 1;
            if (c == '\r') {
                // The LF of a CR LF pair may be the first byte of the next block. A read error
                // here does not spoil the finished record; the next call reports it as Failed.
                if (m_pos >= m_buf.size()) fill();
                if (m_pos < m_buf.size() && m_buf.at(m_pos) == '\n') ++m_pos;
            }
            // Only a line without a single byte counts as empty. A lone comma gives two empty
            // fields, and a lone pair of quotes gives one.
            if (!lineBytes) break;   // an empty line: skip it
            if constexpr (Keep) *count = n;
            return Read::Record;
        }
    }
}

CsvTextReader::Splitter::Read CsvTextReader::Splitter::read(std::vector<QByteArray> &fields, int &count, int keep)
{
    return split<true>(&fields, &count, keep);
}

CsvTextReader::Splitter::Read CsvTextReader::Splitter::skip() { return split<false>(nullptr, nullptr, 0); }

// ---- Reader ------------------------------------------------------------------------------------

CsvTextReader::CsvTextReader(const CsvTextFormat &format)
    : m_format(format), m_decoder("Shift_JIS")
{
}

CsvTextReader::~CsvTextReader() = default;

// Records the error without closing the file. The error stays until the next open(), even through
// close().
void CsvTextReader::fail(Error e, qint64 record)
{
    m_error = e;
    m_errorRecord = record;
}

QString CsvTextReader::errorText() const
{
    const QString name = QFileInfo(m_path).fileName();
    switch (m_error) {
    case Error::None: return {};
    case Error::Missing:
        return QStringLiteral("テキストファイル ") + m_path + QStringLiteral(" が見つかりません。");
    case Error::Unreadable:
        return QStringLiteral("テキストファイル ") + m_path + QStringLiteral(" を読み込めません。") +
               (m_fileError.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + m_fileError);
    // The record is 0 when the file was turned down by its first block; the message then names no
    // line.
    case Error::Encoding:
        return QStringLiteral("テキストファイル ") + name +
               QStringLiteral(" の文字コードがShift-JIS（コードページ932）ではないため読み込めません。") +
               (m_errorRecord > 0 ? QStringLiteral("\r\n\r\n") + QString::number(m_errorRecord) +
                                        QStringLiteral("行目に読み取れない文字があります。")
                                  : QString());
    case Error::Empty:
        return QStringLiteral("テキストファイル ") + name + QStringLiteral(" にデータがありません。");
    case Error::Unterminated:
        return QString::number(m_errorRecord) +
               QStringLiteral("行目の引用符（\"）が閉じられていないため、テキストファイルを読み込めません。");
    case Error::TooLong:
        return recordName(m_errorRecord) + QStringLiteral("が長すぎるため、テキストファイルを読み込めません。\r\n\r\n") +
               QStringLiteral("1行の長さは%1バイトまでです。").arg(QLocale(QLocale::English).toString(kMaxRecordBytes));
    case Error::TooManyColumns:
        return recordName(m_errorRecord) + QStringLiteral("の項目が多すぎるため、テキストファイルを読み込めません。\r\n\r\n") +
               QStringLiteral("項目の数は%1までです。").arg(QLocale(QLocale::English).toString(kMaxColumns));
    }
    return {};
}

QString CsvTextReader::recordName(qint64 record)
{
    return record == 0 ? QStringLiteral("タイトル行") : QString::number(record) + QStringLiteral("行目");
}

bool CsvTextReader::decode(const QByteArray &bytes, QString &out)
{
    const char *p = bytes.constData();
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n && static_cast<unsigned char>(p[i]) < 0x80) ++i;
    // Pure ASCII needs no decoder.
    if (i == n) {
        out = QString::fromLatin1(p, n);
        return true;
    }
    // Fields are decoded independently, so an error or a half character of the previous one must
    // not carry over.
    m_decoder.resetState();
    out = m_decoder.decode(bytes);
    return !m_decoder.hasError() && !endsInLeadByte(bytes);
}

bool CsvTextReader::open(const QString &path)
{
    close();
    m_path = path;
    m_error = Error::None;
    m_errorRecord = 0;
    m_fileError.clear();
    QFileInfo fi(path);
    if (path.isEmpty() || !fi.exists() || fi.isDir()) {
        fail(Error::Missing);
        return false;
    }
    // Handed to m_file only once the encoding is accepted, so that isOpen() stays false for a file
    // turned down here.
    auto s = std::make_unique<Splitter>();
    if (!s->open(path)) {
        m_fileError = s->fileError();
        fail(Error::Unreadable);
        return false;
    }
    // This sees the first block only; bytes further on are judged field by field in decode().
    if (hasByteOrderMark(s->head()) || looksLikeUtf8(s->head())) {
        fail(Error::Encoding);
        return false;
    }
    m_file = std::move(s);
    m_recordNo = 0;
    // The first line.
    const qint64 firstRecord = m_format.titleLine ? 0 : 1;
    const Splitter::Read r = m_file->read(m_raw, m_rawCount, kMaxColumns + 1);
    // Must come before decodeRecord(), which goes through m_rawCount entries of m_raw, while
    // read() fills only as many as it was told to keep.
    if (r == Splitter::Read::Record && m_rawCount > kMaxColumns) {
        fail(Error::TooManyColumns, firstRecord);
        m_file.reset();
        return false;
    }
    if (r != Splitter::Read::Record) {
        if (r == Splitter::Read::End) fail(Error::Empty);
        else if (r == Splitter::Read::Unterminated) fail(Error::Unterminated, 1);
        else if (r == Splitter::Read::TooLong) fail(Error::TooLong, firstRecord);
        else {
            m_fileError = m_file->fileError();
            fail(Error::Unreadable);
        }
        m_file.reset();
        return false;
    }
    if (!decodeRecord(1)) {
        m_file.reset();
        return false;
    }
    m_firstLine.clear();
    m_names.clear();
    for (int i = 0; i < m_valueCount; ++i) {
        const QString &t = m_values[size_t(i)];
        // The titles A, empty, C give the names A, F2, C.
        m_names << ((m_format.titleLine && !t.isEmpty()) ? t : QStringLiteral("F%1").arg(i + 1));
        m_firstLine << (m_format.titleLine ? m_names.last() : t);
    }
    // Without a title line the first record already lies decoded in m_values, and the first next()
    // hands it out without reading the file.
    m_pendingFirst = !m_format.titleLine;
    return true;
}

bool CsvTextReader::decodeRecord(qint64 record)
{
    if (int(m_values.size()) < m_rawCount) m_values.resize(size_t(m_rawCount));
    for (int i = 0; i < m_rawCount; ++i) {
        if (!decode(m_raw[size_t(i)], m_values[size_t(i)])) {
            fail(Error::Encoding, record);
            return false;
        }
    }
    // m_values never shrinks; this count marks which entries belong to the current record.
    m_valueCount = m_rawCount;
    return true;
}

void CsvTextReader::close()
{
    m_file.reset();
    m_names.clear();
    m_firstLine.clear();
    m_valueCount = 0;
    m_pendingFirst = false;
    m_recordNo = 0;
}

bool CsvTextReader::next()
{
    if (!m_file || m_error != Error::None) return false;
    if (m_pendingFirst) {
        m_pendingFirst = false;
        m_recordNo = 1;
        return true;
    }
    const Splitter::Read r = m_file->read(m_raw, m_rawCount, columnCount());
    switch (r) {
    // The end sets no error, which is how a caller tells it from a failure.
    case Splitter::Read::End: m_valueCount = 0; return false;
    // m_recordNo still counts the last good record, so the one that failed is the next.
    case Splitter::Read::Unterminated: fail(Error::Unterminated, m_recordNo + 1); return false;
    case Splitter::Read::TooLong: fail(Error::TooLong, m_recordNo + 1); return false;
    case Splitter::Read::Failed:
        m_fileError = m_file->fileError();
        fail(Error::Unreadable, m_recordNo + 1);
        return false;
    case Splitter::Read::Record: break;
    }
    ++m_recordNo;
    // Keeps decodeRecord() to the entries that read() filled for this record.
    if (m_rawCount > columnCount()) m_rawCount = columnCount();   // fields beyond the columns are not read
    return decodeRecord(m_recordNo);
}

const QString &CsvTextReader::value(int column) const
{
    if (column < 0 || column >= m_valueCount) return emptyText();
    return m_values[size_t(column)];
}

bool CsvTextReader::rewind()
{
    const QString p = m_path;
    return open(p);
}

// Only splits and never decodes, so a record that next() would refuse for its encoding is still
// counted.
qint64 CsvTextReader::countRecords()
{
    if (!m_file) return -1;
    Splitter s;
    if (!s.open(m_path)) {
        m_fileError = s.fileError();
        fail(Error::Unreadable);
        return -1;
    }
    qint64 lines = 0;
    for (;;) {
        const Splitter::Read r = s.skip();
        if (r == Splitter::Read::End) break;
        if (r != Splitter::Read::Record) {
            // With two lines read before the failure, the failing one is record 2 if the first was
            // the title line, otherwise record 3.
            const qint64 record = m_format.titleLine ? lines : lines + 1;
            if (r == Splitter::Read::Unterminated) fail(Error::Unterminated, record);
            else if (r == Splitter::Read::TooLong) fail(Error::TooLong, record);
            else {
                m_fileError = s.fileError();
                fail(Error::Unreadable, record);
            }
            return -1;
        }
        ++lines;
    }
    return m_format.titleLine ? std::max<qint64>(0, lines - 1) : lines;
}
