#pragma once
// Web-script data servers: one statement per HTTP GET, answered in a small text format that
// becomes a recordset. The exchange is a plain HTTP/1.1 request on a blocking TCP socket.
#include "db/recordset.h"
#include <QString>
#include <QStringView>
#include <memory>

// An answer longer than this many characters is cut there.
inline constexpr qsizetype kHttpAnswerMaxChars = 524288;
// Bytes read from the socket at a time.
inline constexpr int kHttpChunkBytes = 32769;

enum class HttpMethod { Get, Head };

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
// The answer body as a recordset: the column line, then the records. With cut set the body
// was cut short, and a last record without its terminator is dropped rather than shown half.
std::shared_ptr<db::Recordset> ParseHttpAnswer(QStringView body, bool cut = false);

// The recordset of a statement run by the web script at httpUrl ("http://host[:port]/name.php").
// Errors of the exchange come back as the answer's text, as the script would have sent them.
std::shared_ptr<db::Recordset> HttpQuery(const QString& httpUrl, const QString& statement,
                                         qsizetype maxChars = kHttpAnswerMaxChars);
