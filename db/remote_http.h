#pragma once
// Web-script data servers: one statement per HTTP GET, answered in a small text format that
// becomes a recordset. Each exchange is a plain HTTP/1.1 request on a TCP socket, made off the
// window thread with a connect and a read timeout (db/remote_call.h); the batch client of
// kelvora-dataserver uses the same exchange.
#include "db/recordset.h"
#include "db/remote_call.h"
#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringView>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// An answer longer than this many characters is cut there.
inline constexpr qsizetype kHttpAnswerMaxChars = 524288;
// Bytes read from the socket at a time.
inline constexpr int kHttpChunkBytes = 32769;
// A head longer than this without its blank line is taken for body: an old server sending none.
inline constexpr qsizetype kHttpMaxHeadBytes = 65536;

enum class HttpMethod { Get, Head };

// The framing of a response as its bytes come: the head up to the first blank line, then the
// body by its Content-Length, by its chunks, or up to the end of the connection. A response
// without a blank line is all body. A byte-order mark opening the response is dropped.
class HttpFraming {
public:
    // headOnly: the answer to a HEAD request, whose head announces a body that never comes.
    explicit HttpFraming(bool headOnly = false) : headOnly_(headOnly) {}
    // Takes the next bytes: appends to head the whole head once its blank line has come (with
    // it), and to body the body bytes they carry, without the chunk framing.
    void add(QByteArrayView bytes, QByteArray* head, QByteArray* body);
    // The connection ended: a head still waiting for its blank line is body after all.
    void finish(QByteArray* body);
    // The whole answer came (its length, its last chunk): nothing more is to be read.
    bool complete() const { return state_ == State::Done; }
    // The answer ended before the length or the last chunk its head announced.
    bool shortOfItsLength() const { return state_ != State::Done && state_ != State::UntilClose && state_ != State::Head; }
    // The chunk framing or the head's length is not HTTP.
    bool malformed() const { return state_ == State::Malformed; }
    bool headDone() const { return headDone_; }
    // From the status line; 0 without one.
    int status() const { return status_; }
    QString reason() const { return reason_; }

private:
    enum class State { Head, UntilClose, Length, ChunkSize, ChunkData, ChunkEnd, Trailer, Done, Malformed };
    void readHead(const QByteArray& head);
    void readChunked(QByteArrayView data, QByteArray* body);
    // A line of the chunk framing, once its LF has come; false while it has not.
    bool takeLine(QByteArrayView data, qsizetype& at, QByteArray* line);

    bool headOnly_;
    State state_ = State::Head;
    QByteArray held_;  // head bytes before the blank line; a chunk's size or trailer line
    bool headDone_ = false;
    bool bomChecked_ = false;
    int status_ = 0;
    QString reason_;
    qint64 remaining_ = 0;  // of the length, or of the chunk
};

// The response of one exchange as its bytes come: the text it decodes to, kept as UTF-8, up to
// maxChars characters (UTF-16 units, as a QString counts them; the body bytes of each piece stop
// at a NUL byte), and where the body starts, after the head. Valid UTF-8 is kept as it came;
// bytes that are not are replaced as the UTF-8 decoder replaces them, so that the bytes kept are
// always the UTF-8 of the text.
class HttpResponseReader {
public:
    HttpResponseReader(bool keepHeaders, qsizetype maxChars, bool headOnly = false)
        : framing_(headOnly), keepHeaders_(keepHeaders), maxChars_(maxChars) {}
    void add(QByteArrayView chunk);
    // Whether the text holds maxChars characters; no more is read then.
    bool full() const { return cut_ || chars_ >= maxChars_; }
    // The text reached the bound and was cut there (before a character that would not fit whole).
    bool cut() const { return cut_; }
    // Nothing more is to be read: the answer is whole or the text full.
    bool done() const { return full() || framing_.complete(); }
    const HttpFraming& framing() const { return framing_; }
    // After the head, in bytes(); -1 until it is whole (and always with keepHeaders).
    qsizetype bodyStart() const { return bodyStart_; }
    // The text so far as UTF-8, the head first.
    const QByteArray& bytes() const { return text_; }
    // Its length in characters.
    qsizetype chars() const { return chars_; }
    // The text after the head, kept or not.
    QByteArrayView bodyBytes() const { return QByteArrayView(text_).sliced(qMin(headBytes_, text_.size())); }
    // The first n bytes of the body so far were used up by the caller and are not kept: the
    // body in bytes() starts after them (the character count still counts them). Only when the
    // head is not kept.
    void dropBody(qsizetype n);
    // The connection ended: what is held becomes text.
    void finish();
    // The response without its head, unless it is kept (finish() first when not done yet).
    QByteArray takeBytes();
    QString take() { return QString::fromUtf8(takeBytes()); }

private:
    void addText(QByteArrayView bytes, bool body);
    // Whole characters: kept as they are when they are valid UTF-8, else as they decode.
    void appendWhole(QByteArrayView bytes, bool body);
    void cutToBound();

    HttpFraming framing_;
    bool keepHeaders_;
    qsizetype maxChars_;
    QByteArray text_;
    qsizetype chars_ = 0;
    QByteArray head_;   // what the framing gives of each piece: kept for their room
    QByteArray piece_;
    // The bytes of a character that the next chunk completes. Each call decodes whole
    // characters only: a stateful decoder drops the character after a bad byte that ends a
    // chunk, and an ESC lost that way joins two records.
    QByteArray pending_;
    QStringDecoder decode_{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
    bool bodyStarted_ = false;
    qsizetype headBytes_ = 0;
    qsizetype bodyStart_ = -1;
    bool cut_ = false;
    bool finished_ = false;
};

// Sends request to host:port and gives each piece of the answer to receive as it comes, until
// receive returns false or the peer closes. Raises, as the description of the error: the socket
// error text when the host is not found or connecting, sending or receiving fails; "request
// timed out" with what took too long when connecting takes longer than the connect timeout or
// the peer says nothing for the read timeout; the cancel error once cancel fires.
void HttpTransfer(const QString& host, quint16 port, const QByteArray& request, const RemoteTimeouts& timeouts,
                  const CallCancel& cancel, const std::function<bool(QByteArrayView)>& receive);
// The host and port of "host[:port]" (port 80 when it names none, or when it is not a port).
void SplitHostPort(const QString& hostAndPort, QString* host, quint16* port, quint16 defaultPort = 80);
// The error of an answer whose status is not 2xx: "HTTP <status>: <its text>".
[[noreturn]] void RaiseHttpStatus(int status, const QString& text, const QString& source);

// Who sends an exchange, and how long it may take.
struct HttpCaller {
    // With a password, sent as "Authorization: Basic" (the web script's password).
    QString user;
    QString password;
    // Unset: the options' (ReadRemoteTimeouts).
    std::optional<RemoteTimeouts> timeouts;
};

// One exchange: the response text (the head dropped unless keepHeaders), cut at maxChars.
// Raises when it fails: no socket ("OpenSocket Error: Invalid Socket"), the socket error text
// when connecting or sending fails, a timeout, a cancel, an answer cut short of its length, and
// "HTTP <status>: <body>" for a status that is not 2xx. A "host:port" in the URL is honoured.
QString HttpRequest(HttpMethod method, const QString& url, qint64 from, qint64 to, bool keepHeaders,
                    qsizetype maxChars = kHttpAnswerMaxChars, const HttpCaller& caller = {});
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
// Builds the recordset of an answer as its bytes arrive (UTF-8): the column line once it is
// whole, then every record as soon as its ESC has come, so that parsing overlaps the transfer.
// Values go from the bytes straight into the columns.
class HttpAnswerBuilder {
public:
    // body: the answer body received so far (it only grows), or since the bytes it released.
    void feed(QByteArrayView body);
    // How many bytes at the start of the body it is done with (the column line and whole
    // records): the caller may drop them, and the body it is given next starts after them.
    qsizetype release() { return std::exchange(pos_, 0); }
    // cut: the body stopped at the bound, so what follows its last ESC is part of a record.
    std::shared_ptr<db::Recordset> finish(QByteArrayView body, bool cut);

private:
    void readColumns(QByteArrayView line);
    // records: whole records separated by ESC.
    void readRecords(QByteArrayView records);
    void readValue(int c, QByteArrayView value);
    // A number or a date in a form other than the one data servers send.
    void readOtherValue(int c, QByteArrayView value);

    std::shared_ptr<db::Recordset> rs_ = std::make_shared<db::Recordset>();
    bool columnsRead_ = false;
    qsizetype pos_ = 0;  // where the next record starts in the body
    size_t reserved_ = 0;
};

// The answer body as a recordset: the column line, then the records. With cut set the body
// was cut short, and a last record without its terminator is dropped rather than shown half.
std::shared_ptr<db::Recordset> ParseHttpAnswer(QByteArrayView body, bool cut = false);
std::shared_ptr<db::Recordset> ParseHttpAnswer(QStringView body, bool cut = false);

// A web-script data server and the login its requests carry.
struct WebScriptTarget {
    QString url;  // "http://host[:port]/name.php"
    QString user;
    QString password;
};
// The recordset of a statement run by the web script. Raises when the exchange fails (see
// HttpRequest): an error never comes back as a recordset.
std::shared_ptr<db::Recordset> HttpQuery(const WebScriptTarget& target, const QString& statement,
                                         qsizetype maxChars = kHttpAnswerMaxChars);
// The same without a password.
std::shared_ptr<db::Recordset> HttpQuery(const QString& httpUrl, const QString& statement,
                                         qsizetype maxChars = kHttpAnswerMaxChars);
