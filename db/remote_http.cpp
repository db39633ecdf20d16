#include "db/remote_http.h"
#include "foundation/error.h"
#include <QCoreApplication>
#include <algorithm>
#include <QStringDecoder>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr char16_t kRecordSeparator = 27;  // ESC
constexpr char16_t kFieldSeparator = 1;    // SOH
constexpr int kHostNotFound = 11001;
const char kUserAgent[] = "Kelvora/1.0";

// The socket layer's last error, in the numbers of the error table.
thread_local int lastSocketError = 0;

int TableNumberOfErrno(int e) {
    switch (e) {
    case EINTR: return 10004;
    case EACCES: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE: return 10024;
    case EWOULDBLOCK: return 10035;
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return 10045;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    case ECONNRESET: return 10054;
    case ENOBUFS: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case EPIPE:
    case ESHUTDOWN: return 10058;
    case ETOOMANYREFS: return 10059;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case ENAMETOOLONG: return 10063;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return 10065;
    case EUSERS: return 10067;
    default: return e;
    }
}

// "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss", the forms data servers send, without the general
// parser's cost per cell; false for anything else.
bool ParseIsoDateTime(QStringView text, int64_t* value) {
    if (text.size() != 10 && text.size() != 19) return false;
    auto number = [&](qsizetype at, qsizetype length, int* out) {
        int n = 0;
        for (qsizetype i = at; i < at + length; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9') return false;
            n = n * 10 + (c - u'0');
        }
        *out = n;
        return true;
    };
    int y, mo, d, h = 0, mi = 0, s = 0;
    if (text[4] != u'-' || text[7] != u'-' || !number(0, 4, &y) || !number(5, 2, &mo) || !number(8, 2, &d)) return false;
    if (text.size() == 19 && (text[10] != u' ' || text[13] != u':' || text[16] != u':' || !number(11, 2, &h) ||
                              !number(14, 2, &mi) || !number(17, 2, &s)))
        return false;
    const QDate date(y, mo, d);
    const QTime time(h, mi, s);
    if (!date.isValid() || !time.isValid()) return false;
    *value = db::EncodeDateTime(date, time);
    return true;
}

void NoteErrno() { lastSocketError = TableNumberOfErrno(errno); }

class Socket {
public:
    Socket() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

bool SendAll(int fd, const QByteArray& data) {
    qsizetype sent = 0;
    while (sent < data.size()) {
        // No SIGPIPE: a peer that went away is a send error, not the end of the program.
        const ssize_t n = ::send(fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += n;
    }
    return true;
}

}  // namespace

QString HostOf(const QString& url) {
    const qsizetype scheme = url.indexOf(QLatin1String("://"));
    const qsizetype start = scheme < 0 ? 0 : scheme + 3;
    const qsizetype slash = url.indexOf(QLatin1Char('/'), start);
    return url.mid(start, slash < 0 ? -1 : slash - start);
}

QString ResolveHost(const QString& host) {
    const QByteArray name = host.toUtf8();
    in_addr address{};
    if (inet_pton(AF_INET, name.constData(), &address) == 1) return host;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (name.isEmpty() || getaddrinfo(name.constData(), nullptr, &hints, &found) != 0 || !found) {
        lastSocketError = kHostNotFound;
        return {};
    }
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof text);
    freeaddrinfo(found);
    return QString::fromLatin1(text);
}

QString SocketErrorText(int number) {
    if (number == 0) number = lastSocketError;
    switch (number) {
    case 10004: return QStringLiteral("interrupted function call");
    case 10013: return QStringLiteral("permission denied");
    case 10014: return QStringLiteral("invalid address");
    case 10022: return QStringLiteral("invalid argument");
    case 10024: return QStringLiteral("too many files open");
    case 10035: return QStringLiteral("function call would block");
    case 10036: return QStringLiteral("blocking call already in progress");
    case 10037: return QStringLiteral("operation already in progress");
    case 10038: return QStringLiteral("not a valid socket descriptor");
    case 10039: return QStringLiteral("destination address required");
    case 10040: return QStringLiteral("message is too long");
    case 10041: return QStringLiteral("protocol wrong type for socket");
    case 10042: return QStringLiteral("bad protocol option");
    case 10043: return QStringLiteral("protocol not supported");
    case 10044: return QStringLiteral("socket type not supported");
    case 10045: return QStringLiteral("operation not supported");
    case 10046: return QStringLiteral("protocol family not supported");
    case 10047: return QStringLiteral("address family not supported by protocol");
    case 10048: return QStringLiteral("address in use");
    case 10049: return QStringLiteral("address is not available");
    case 10050: return QStringLiteral("network is down");
    case 10051: return QStringLiteral("network is unreachable");
    case 10052: return QStringLiteral("network dropped connection on reset");
    case 10053: return QStringLiteral("software caused connection abort");
    case 10054: return QStringLiteral("connection reset by peer");
    case 10055: return QStringLiteral("no buffer space available");
    case 10056: return QStringLiteral("socket is already connected");
    case 10057: return QStringLiteral("socket is not connected");
    case 10058: return QStringLiteral("cannot send after shutdown");
    case 10059: return QStringLiteral("too many socket references");
    case 10060: return QStringLiteral("request timed out");
    case 10061: return QStringLiteral("connection refused");
    case 10063: return QStringLiteral("name is too long");
    case 10064: return QStringLiteral("host is down");
    case 10065: return QStringLiteral("host is unreachable");
    case 10067: return QStringLiteral("too many processes");
    case 10091: return QStringLiteral("network sub-system is unavailable");
    case 10092: return QStringLiteral("requested version not supported");
    case 10093: return QStringLiteral("winsock is not loaded - call WSAStartup");
    case 11001: return QStringLiteral("host not found");
    default: return QStringLiteral("unknown error");
    }
}

void HttpAnswerBuilder::feed(QStringView body) {
    if (!columnsRead_) {
        const qsizetype lineEnd = body.indexOf(u'\n');
        if (lineEnd < 0) return;
        readColumns(body.left(lineEnd));
        pos_ = lineEnd + 1;
    }
    const qsizetype last = body.lastIndexOf(kRecordSeparator);
    if (last < pos_) return;
    readRecords(body.mid(pos_, last - pos_));
    pos_ = last + 1;
}

std::shared_ptr<db::Recordset> HttpAnswerBuilder::finish(QStringView body, bool cut) {
    feed(body);
    if (!columnsRead_) {
        if (!body.isEmpty()) readColumns(body);  // a line alone, as a socket error text
    } else if (pos_ < body.size() && !cut) {
        readRecords(body.mid(pos_));  // a last record without its ESC still counts
    }
    rs_->commitAppendedRows();
    rs_->moveFirst();
    return std::move(rs_);
}

void HttpAnswerBuilder::readColumns(QStringView line) {
    columnsRead_ = true;
    if (line.endsWith(u'\r')) line.chop(1);
    if (line.isEmpty()) return;
    for (QStringView definition : line.tokenize(u',')) {
        const qsizetype colon = definition.lastIndexOf(u':');
        const QStringView name = colon < 0 ? definition : definition.left(colon);
        const QStringView type = colon < 0 ? QStringView() : definition.mid(colon + 1).trimmed();
        int fieldType = db::Type::Integer;
        if (type.compare(u"str", Qt::CaseInsensitive) == 0) fieldType = db::Type::Variant;
        else if (type.compare(u"date", Qt::CaseInsensitive) == 0) fieldType = db::Type::Date;
        rs_->appendField(name.toString(), fieldType);
    }
}

// records: whole records separated by ESC.
void HttpAnswerBuilder::readRecords(QStringView records) {
    const int columns = rs_->fieldCount();
    if (columns == 0) return;
    // Room ahead, grown geometrically: the columns are not moved for every piece read.
    const size_t needed = rs_->column(0).size() + size_t(records.count(kRecordSeparator)) + 1;
    if (needed > reserved_) {
        reserved_ = std::max(needed, reserved_ * 2);
        for (int c = 0; c < columns; ++c) rs_->column(c).reserve(reserved_);
    }
    for (QStringView record : records.tokenize(kRecordSeparator)) {
        int c = 0;
        for (QStringView value : record.tokenize(kFieldSeparator)) {
            if (c == columns) break;
            readValue(c++, value);
        }
        for (; c < columns; ++c) rs_->column(c).appendNull();
    }
}

void HttpAnswerBuilder::readValue(int c, QStringView value) {
    db::ColumnStore& store = rs_->column(c);
    if (store.kind() == db::StorageKind::Variant) {
        store.appendVariant(value.toString());
        return;
    }
    const QStringView trimmed = value.trimmed();
    if (trimmed.isEmpty()) {
        store.appendNull();
        return;
    }
    if (store.kind() == db::StorageKind::Int) {
        bool ok = false;
        const qlonglong number = trimmed.toLongLong(&ok);
        if (ok) {
            store.appendInt(number);
            return;
        }
    } else if (int64_t at; ParseIsoDateTime(trimmed, &at)) {
        store.appendInt(at);
        return;
    }
    // Dates, and integers written some other way ("2.0"): the recordset's own rules.
    db::DbError ignored;
    const std::optional<QVariant> converted = db::Recordset::convertValue(rs_->field(c), value.toString(), &ignored);
    if (!converted || !converted->isValid()) {
        store.appendNull();
    } else if (store.kind() == db::StorageKind::Int) {
        store.appendInt(converted->toLongLong());
    } else {
        const QDateTime at =
            converted->typeId() == QMetaType::QDate ? converted->toDate().startOfDay() : converted->toDateTime();
        store.appendInt(db::EncodeDateTime(at.date(), at.time()));
    }
}

namespace {

// One exchange; with a builder, the body is handed to it as it grows.
QString Exchange(HttpMethod method, const QString& url, qint64 from, qint64 to, bool keepHeaders, qsizetype maxChars,
                 bool* cut, HttpAnswerBuilder* builder = nullptr) {
    *cut = false;
    const QString host = HostOf(url);
    QString request = (method == HttpMethod::Head ? QStringLiteral("HEAD ") : QStringLiteral("GET ")) + url +
                      QStringLiteral(" HTTP/1.1\r\n");
    request += to != 0 ? QStringLiteral("Range: bytes=%1-%2\r\n").arg(from).arg(to)
                       : QStringLiteral("Range: bytes=%1-\r\n").arg(from);
    request += QStringLiteral("Host: ") + host + QStringLiteral("\r\n");
    request += QStringLiteral("Accept: */*\r\n");
    request += QStringLiteral("User-Agent: ") + QLatin1String(kUserAgent) + QStringLiteral("\r\n");
    request += QStringLiteral("Connection: close\r\n\r\n");

    // The address may carry its port, as a server started on any free port needs.
    QString name = host;
    quint16 port = 80;
    const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        bool ok = false;
        const uint p = host.mid(colon + 1).toUInt(&ok);
        if (ok && p > 0 && p <= 65535) {
            port = quint16(p);
            name = host.left(colon);
        }
    }

    Socket socket;
    if (socket.fd() < 0) {
        NoteErrno();
        throw RaisedError(int(db::Error::Generic), QStringLiteral("HttpRequest"),
                          QStringLiteral("OpenSocket Error: Invalid Socket"));
    }
    const QString address = ResolveHost(name);
    if (address.isEmpty()) return SocketErrorText(0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    inet_pton(AF_INET, address.toLatin1().constData(), &peer.sin_addr);
    int rc;
    do {
        rc = ::connect(socket.fd(), reinterpret_cast<sockaddr*>(&peer), sizeof peer);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0 || !SendAll(socket.fd(), request.toUtf8())) {
        NoteErrno();
        return SocketErrorText(0);
    }

    HttpResponseReader reader(keepHeaders, maxChars);
    std::vector<char> chunk(static_cast<size_t>(kHttpChunkBytes));
    while (!reader.full()) {
        const ssize_t n = ::recv(socket.fd(), chunk.data(), chunk.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        reader.add(QByteArrayView(chunk.data(), qsizetype(n)));
        if (builder && reader.bodyStart() >= 0) builder->feed(QStringView(reader.text()).mid(reader.bodyStart()));
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
    }
    *cut = reader.cut();
    return reader.take();
}

}  // namespace

void HttpResponseReader::add(QByteArrayView chunk) {
    const void* nul = chunk.isEmpty() ? nullptr : std::memchr(chunk.data(), 0, size_t(chunk.size()));
    const qsizetype length = nul ? static_cast<const char*>(nul) - chunk.data() : chunk.size();
    const qsizetype before = text_.size();
    pending_ += chunk.first(length);
    // Up to a lead byte near the end whose continuation bytes have not all come.
    qsizetype whole = pending_.size();
    for (qsizetype back = 1; back <= 3 && back <= pending_.size(); ++back) {
        const uchar c = uchar(pending_[pending_.size() - back]);
        if ((c & 0xC0) == 0x80) continue;
        const int needed = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (back < needed) whole = pending_.size() - back;
        break;
    }
    // A byte-order mark opening the response is no text (a lead byte waits for its bytes, so
    // a whole mark is here by the first decode).
    if (!started_ && whole > 0) {
        started_ = true;
        if (pending_.startsWith("\xEF\xBB\xBF")) {
            pending_.remove(0, 3);
            whole -= 3;
        }
    }
    text_ += decode_(QByteArrayView(pending_).first(whole));
    pending_.remove(0, whole);
    if (text_.size() >= maxChars_) {
        cut_ = true;
        text_.truncate(maxChars_);
    }
    if (!keepHeaders_ && bodyStart_ < 0) {
        const qsizetype end = text_.indexOf(QLatin1String("\r\n\r\n"), qMax<qsizetype>(0, before - 3));
        if (end >= 0) bodyStart_ = end + 4;
    }
}

QString HttpResponseReader::take() {
    if (bodyStart_ > 0) text_.remove(0, bodyStart_);
    return std::move(text_);
}

QString HttpRequest(HttpMethod method, const QString& url, qint64 from, qint64 to, bool keepHeaders,
                    qsizetype maxChars) {
    bool cut = false;
    return Exchange(method, url, from, to, keepHeaders, maxChars, &cut);
}

QString EscapeHttpStatement(const QString& statement) {
    QString s = statement;
    // A bare "%" would make "like '%ABC%'" read as an escape, and a bare "#" starts a fragment
    // that servers drop: both are escaped as well, which any server decodes to the same text.
    s.replace(QLatin1String("%"), QLatin1String("%25"));
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    s.replace(QLatin1String(" "), QLatin1String("%20"));
    s.replace(QLatin1String("+"), QLatin1String("%2B"));
    s.replace(QLatin1String("#"), QLatin1String("%23"));
    return s;
}

std::shared_ptr<db::Recordset> ParseHttpAnswer(QStringView body, bool cut) { return HttpAnswerBuilder().finish(body, cut); }

std::shared_ptr<db::Recordset> HttpQuery(const QString& httpUrl, const QString& statement, qsizetype maxChars) {
    const QString url = httpUrl + QStringLiteral("?q=") + EscapeHttpStatement(statement);
    bool cut = false;
    HttpAnswerBuilder builder;
    const QString body = Exchange(HttpMethod::Get, url, 0, 0, false, maxChars, &cut, &builder);
    return builder.finish(body, cut);
}
