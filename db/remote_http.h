#pragma once
// Web-script data servers: one statement per HTTP GET, answered in a small text format that
// becomes a recordset. The exchange is a plain HTTP/1.1 request on a blocking TCP socket.
#include "db/recordset.h"
#include <QString>
#include <QStringDecoder>
#include <QStringView>
#include <memory>

// An answer longer than this many characters is cut there.
inline constexpr qsizetype kHttpAnswerMaxChars = 524288;
// Bytes read from the socket at a time.
inline constexpr int kHttpChunkBytes = 32769;

enum class HttpMethod { Get, Head };

// The response of one exchange as its bytes come: UTF-8 text up to maxChars characters (a
// chunk stops at a NUL byte) and where the body starts, after the first blank line.
class HttpResponseReader {
public:
    HttpResponseReader(bool keepHeaders, qsizetype maxChars) : keepHeaders_(keepHeaders), maxChars_(maxChars) {}
    void add(QByteArrayView chunk);
    // Whether the text holds maxChars characters; no more is read then.
    bool full() const { return text_.size() >= maxChars_; }
    // The text reached the bound and was cut there.
    bool cut() const { return cut_; }
    // After the headers; -1 until they are whole (and always with keepHeaders).
    qsizetype bodyStart() const { return bodyStart_; }
    const QString& text() const { return text_; }
    // The response without its headers, unless they are kept.
    QString take();

private:
    bool keepHeaders_;
    qsizetype maxChars_;
    QString text_;
    // The bytes of a character that the next chunk completes. Each call decodes whole
    // characters only: a stateful decoder drops the character after a bad byte that ends a
    // chunk, and an ESC lost that way joins two records.
    QByteArray pending_;
    QStringDecoder decode_{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
    bool started_ = false;
    qsizetype bodyStart_ = -1;
    bool cut_ = false;
};

// One exchange: the response text (headers dropped unless keepHeaders), cut at maxChars; the
// socket error text when connecting or sending fails. Raises "OpenSocket Error: Invalid Socket"
// when no socket can be made. A "host:port" in the URL is honoured (80 when no port).
QString HttpRequest(HttpMethod method, const QString& url, qint64 from, qint64 to, bool keepHeaders,
                    qsizetype maxChars = kHttpAnswerMaxChars);
// The text between "://" (or the start) and the next "/".
QString HostOf(const QString& url);
// A dotted IPv4 address unchanged; a name resolved to its first IPv4 address; empty when it
// does not resolve (the last socket error is then "host not found").
QString ResolveHost(const QString& host);
// The text of a socket error number; 0 is the last socket error of this thread.
QString SocketErrorText(int number);

// The statement as it goes after "?q=": percent and number signs, line breaks, spaces and plus
// signs escaped, nothing else.
QString EscapeHttpStatement(const QString& statement);
// Builds the recordset of an answer as its text arrives: the column line once it is whole,
// then every record as soon as its ESC has come, so that parsing overlaps the transfer.
class HttpAnswerBuilder {
public:
    // body: the whole answer body received so far (it only grows).
    void feed(QStringView body);
    // cut: the body stopped at the bound, so what follows its last ESC is part of a record.
    std::shared_ptr<db::Recordset> finish(QStringView body, bool cut);

private:
    void readColumns(QStringView line);
    // records: whole records separated by ESC.
    void readRecords(QStringView records);
    void readValue(int c, QStringView value);

    std::shared_ptr<db::Recordset> rs_ = std::make_shared<db::Recordset>();
    bool columnsRead_ = false;
    qsizetype pos_ = 0;  // where the next record starts in the body
    size_t reserved_ = 0;
};

// The answer body as a recordset: the column line, then the records. With cut set the body
// was cut short, and a last record without its terminator is dropped rather than shown half.
std::shared_ptr<db::Recordset> ParseHttpAnswer(QStringView body, bool cut = false);

// The recordset of a statement run by the web script at httpUrl ("http://host[:port]/name.php").
// Errors of the exchange come back as the answer's text, as the script would have sent them.
std::shared_ptr<db::Recordset> HttpQuery(const QString& httpUrl, const QString& statement,
                                         qsizetype maxChars = kHttpAnswerMaxChars);
