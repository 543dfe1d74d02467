#pragma once
// Reader of comma-separated text files as the import takes them: fields
// separated by commas, optionally enclosed in double quotes (a doubled quote
// inside stands for one; commas and line breaks inside stay in the field),
// one record per line ending in CR LF, LF or CR, the Japanese Windows code
// page (932), the first line either a title line or the first record.
//
// The file is read as a stream in fixed-size blocks, and a record is kept
// only up to a bound (kMaxRecordBytes bytes, kMaxColumns columns): memory
// does not grow with the file nor with one record in it. The structure is found on the bytes (the separators, the
// quote and the line ends are never the second byte of a double-byte
// character in code page 932), then each field is decoded on its own.
// Every value is handed out as text. Nothing beside the file is read or
// written.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <memory>
#include <vector>

struct CsvTextFormat {
    bool titleLine = true;   // the first line holds the column names
};

class CsvTextReader {
public:
    enum class Error {
        None,
        Missing,      // no such file
        Unreadable,   // cannot be opened or read
        Encoding,     // not in code page 932 (a byte-order mark, UTF-8 text, bytes that decode to nothing)
        Empty,        // not one line in the file
        Unterminated, // a quoted field runs to the end of the file
        TooLong,      // a record (or the title line) longer than kMaxRecordBytes
        TooManyColumns, // a first line of more than kMaxColumns fields
    };

    // The longest record read, in bytes of the file (quotes and line
    // breaks inside quotes included), and the most columns a file may have.
    static constexpr qint64 kMaxRecordBytes = 1024 * 1024;
    static constexpr int kMaxColumns = 4096;

    explicit CsvTextReader(const CsvTextFormat &format = {});
    ~CsvTextReader();
    CsvTextReader(const CsvTextReader &) = delete;
    CsvTextReader &operator=(const CsvTextReader &) = delete;

    // Opens the file and reads its first line: the column names (title
    // line) or the first record (kept and handed out first by next()).
    // False on an error (error(), errorText()).
    bool open(const QString &path);
    void close();
    bool isOpen() const { return m_file != nullptr; }
    QString path() const { return m_path; }
    const CsvTextFormat &format() const { return m_format; }

    // The columns: their number is that of the first line. With a title
    // line the names are its texts (an empty title becomes "F" + its
    // 1-based position); without one "F1", "F2", ...
    int columnCount() const { return int(m_names.size()); }
    const QStringList &columnNames() const { return m_names; }
    // Without a title line: the texts of the first record (the column
    // captions the mapping shows); with one: the column names.
    const QStringList &firstLineTexts() const { return m_firstLine; }

    // Reads the next data record. False at the end of the file or on an
    // error (error() then tells which; errorRecord() is the record, 0 the
    // title line). Fields beyond the file's columns are not kept.
    bool next();
    // The text of a column of the current record ("" when the record has
    // fewer fields than the file has columns).
    const QString &value(int column) const;
    // Number of the current data record, from 1.
    qint64 recordNumber() const { return m_recordNo; }

    // Back to the first data record (the file is read again from its start).
    bool rewind();

    // Counts the data records of the opened file with a pass of its own
    // (the reader's position is kept). -1 on an error (error() tells which;
    // the reader then reads no further).
    qint64 countRecords();

    Error error() const { return m_error; }
    qint64 errorRecord() const { return m_errorRecord; }
    QString errorText() const;

    // The byte-level splitter of records into fields, one block of the file
    // in memory at a time.
    class Splitter {
    public:
        enum class Read { Record, End, Unterminated, TooLong, Failed };
        bool open(const QString &path);
        // One record's fields as raw bytes into fields[0..count); count is
        // the record's number of fields, of which only the first keep are
        // kept (the others are empty). Empty lines are skipped; a record of
        // more than kMaxRecordBytes bytes is TooLong.
        Read read(std::vector<QByteArray> &fields, int &count, int keep);
        // Only counts: the same splitting without keeping the bytes.
        Read skip();
        QString fileError() const;
        const QByteArray &head() const { return m_buf; }   // the first block after open()

    private:
        template <bool Keep> Read split(std::vector<QByteArray> *fields, int *count, int keep);
        bool fill();
        QFile m_file;
        QByteArray m_buf;
        qsizetype m_pos = 0;
        qint64 m_base = 0;   // bytes of the file before m_buf
        bool m_atEof = false;
        bool m_readError = false;
    };

    static QString recordName(qint64 record);   // "タイトル行", "N行目"
    bool decode(const QByteArray &bytes, QString &out);
    bool decodeRecord(qint64 record);
    void fail(Error e, qint64 record = 0);

    CsvTextFormat m_format;
    QString m_path;
    std::unique_ptr<Splitter> m_file;
    QStringDecoder m_decoder;
    QString m_fileError;

    QStringList m_names;
    QStringList m_firstLine;
    std::vector<QByteArray> m_raw;   // reused field buffers
    int m_rawCount = 0;
    std::vector<QString> m_values;
    int m_valueCount = 0;
    bool m_pendingFirst = false;     // the first record is already in m_values
    qint64 m_recordNo = 0;

    Error m_error = Error::None;
    qint64 m_errorRecord = 0;
};
