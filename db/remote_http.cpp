/*
 * Speaks HTTP/1.1 over IPv4 sockets to data servers and turns their answers into text or
 * recordsets. HttpRequest and HttpQuery build a request, and Exchange runs it through
 * RunRemoteCall, so that HttpTransfer's socket waits happen on a worker thread, each bounded by a
 * deadline and by the call's cancel. Each piece received goes through HttpResponseReader: its
 * HttpFraming splits head from body by Content-Length, by chunks or by connection close, and the
 * reader keeps the text as UTF-8 within a character bound. For a query, HttpAnswerBuilder parses
 * the body into columns and rows as it grows, and the reader drops the records already parsed.
 * Socket failures are raised with numbers from one error table, whose texts SocketErrorText gives.
 */
#include "db/remote_http.h"
#include "foundation/error.h"
#include <QDeadlineTimer>
#include <QStringDecoder>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Each record in an answer body ends with this byte. feed parses only up to the last one seen, so
// a record still arriving waits for the next piece.
constexpr char kRecordSeparator = 27;  // ESC
// Separates the values of one record. A record with fewer separators than columns gets nulls for
// the rest.
constexpr char kFieldSeparator = 1;    // SOH
// The table number raised when a name does not resolve; SocketErrorText gives its text.
constexpr int kHostNotFound = 11001;
// Raised when the server closes before the length its head announced, so the failure reads like
// any dropped connection.
constexpr int kConnectionReset = 10054;
// Sent as the User-Agent header of every request.
const char kUserAgent[] = "Kelvora/1.0";

// The socket layer's last error, in the numbers of the error table.
thread_local int lastSocketError = 0;

// Maps an errno to the error table's number, so socket failures and SocketErrorText share one
// numbering. EPIPE and ESHUTDOWN share a number, and an errno the switch does not list passes
// through as its own value.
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

// Lets ParseIsoDateTime read both text and bytes with one body. A byte becomes a unit of its own
// value, so a non-ASCII byte never passes for a digit or a separator.
inline char16_t UnitAt(QStringView text, qsizetype i) { return text[i].unicode(); }
inline char16_t UnitAt(QByteArrayView text, qsizetype i) { return char16_t(uchar(text[i])); }

// The julian day of a date of the years 1 to 9999 by arithmetic alone (the calendar's own
// conversion costs more than the rest of a value); false for a day that does not exist.
bool JulianDayOf(int year, int month, int day, int64_t* julianDay) {
    // Lengths in a common year. February gains a day below when the year is leap by the Gregorian
    // rule: divisible by 4 but not by 100, or divisible by 400.
    static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || month < 1 || month > 12 || day < 1) return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // Rejects days past the month's end, so February 29 passes only in a leap year.
    if (day > kMonthDays[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
    // Days from 0000-03-01, in eras of 400 years (a leap day ends its year).
    const int y = month <= 2 ? year - 1 : year;
    // y is never below 0 here, since year is at least 1, so integer division gives the era without
    // rounding trouble.
    const int era = y / 400;
    const int yearOfEra = y - era * 400;
    // Counts days from March 1 to the first of the month, with March as 0 and January as 10 after
    // the shift. (153*m+2)/5 sums the month lengths: m = 1 (April) gives 31, and m = 2 gives 61.
    const int dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    // Adds 365 days a year plus a leap day every 4 years, less one every 100. The 400-year rule is
    // carried by the era.
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    *julianDay = int64_t(era) * 146097 + dayOfEra + 1721120;
    return true;
}

// "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss", the forms data servers send, without the general
// parser's cost per cell; false for anything else.
template <typename View>
bool ParseIsoDateTime(View text, int64_t* value) {
    // Only these two lengths are tried. Any other form, such as a time with fractions or a zone,
    // fails here and reaches the recordset's conversion in readOtherValue.
    if (text.size() != 10 && text.size() != 19) return false;
    // Reads a fixed-width run of digits, at most four, so it cannot overflow. Any other unit fails
    // the whole parse, so signs and blanks inside are refused.
    auto number = [&](qsizetype at, qsizetype length, int* out) {
        int n = 0;
        for (qsizetype i = at; i < at + length; ++i) {
            const char16_t c = UnitAt(text, i);
            if (c < u'0' || c > u'9') return false;
            n = n * 10 + (c - u'0');
        }
        *out = n;
        return true;
    };
    int y, mo, d, h = 0, mi = 0, s = 0;
    if (UnitAt(text, 4) != u'-' || UnitAt(text, 7) != u'-' || !number(0, 4, &y) || !number(5, 2, &mo) || !number(8, 2, &d))
        return false;
    // The time part must follow a single space between date and time; no other separator is
    // accepted.
    if (text.size() == 19 && (UnitAt(text, 10) != u' ' || UnitAt(text, 13) != u':' || UnitAt(text, 16) != u':' ||
                              !number(11, 2, &h) || !number(14, 2, &mi) || !number(17, 2, &s)))
        return false;
    int64_t day = 0;
    // JulianDayOf checks the date, including month 0 and day 0, and the time fields are
    // range-checked here. For example, a time of 12:30:15 adds 45015 seconds, that is 45015000000
    // microseconds, to the start of the day.
    if (!JulianDayOf(y, mo, d, &day) || h > 23 || mi > 59 || s > 59) return false;
    *value = day * db::kMicrosPerDay + int64_t(h * 3600 + mi * 60 + s) * 1000000;
    return true;
}

// Without the blanks around it that QStringView::trimmed takes away; nothing when it has a
// byte that is not ASCII (other blanks may be around it then).
std::optional<QByteArrayView> AsciiTrimmed(QByteArrayView value) {
    // Blanks are the space and tab through carriage return: tab, line feed, vertical tab, form
    // feed and CR.
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    qsizetype from = 0, to = value.size();
    while (from < to && blank(value[from])) ++from;
    while (to > from && blank(value[to - 1])) --to;
    // A non-ASCII byte at either end may belong to a Unicode blank that QStringView::trimmed would
    // remove, so such values go to readOtherValue instead of being judged here. For example, " 12
    // " gives "12".
    if (from < to && (uchar(value[from]) >= 0x80 || uchar(value[to - 1]) >= 0x80)) return std::nullopt;
    return value.sliced(from, to - from);
}

// Digits with an optional minus, short enough never to overflow.
std::optional<int64_t> PlainInteger(QByteArrayView text) {
    // A leading minus is skipped. "-" alone or an empty view has no digits and fails, and more
    // than 18 digits are refused, since 18 nines still fit an int64_t. There is no plus sign and
    // no inner blank: "-42" gives -42.
    qsizetype at = !text.isEmpty() && text[0] == '-' ? 1 : 0;
    if (text.size() == at || text.size() - at > 18) return std::nullopt;
    int64_t n = 0;
    for (qsizetype i = at; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return at ? -n : n;
}

// The source of every error raised here, except from RaiseHttpStatus, which takes its own.
const QString kSource = QStringLiteral("HttpRequest");

// Errors carry the generic number unless the caller passes another.
[[noreturn]] void Raise(const QString& description, int number = int(db::Error::Generic)) {
    throw RaisedError(number, kSource, description);
}

// A failure of the socket: its number in the table and its text.
[[noreturn]] void RaiseSocketError(int number, const QString& detail = QString()) {
    // Kept per thread, so that SocketErrorText(0) on the same thread can report this failure after
    // the raise.
    lastSocketError = number;
    Raise(SocketErrorText(number) + (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail), number);
}

// Raises an errno through the table; ECONNREFUSED, for example, becomes 10061, "connection
// refused".
[[noreturn]] void RaiseErrno(int e) { RaiseSocketError(TableNumberOfErrno(e)); }

// Shows whole seconds when it can: 10000 gives "10 s", and 1500 gives "1500 ms".
QString DurationText(int ms) {
    return ms % 1000 == 0 ? QStringLiteral("%1 s").arg(ms / 1000) : QStringLiteral("%1 ms").arg(ms);
}

// 10060 is the table's "request timed out" number; what tells which wait ran out.
[[noreturn]] void RaiseTimedOut(const QString& what) { RaiseSocketError(10060, what); }

// Owns one descriptor and closes it when it goes out of scope, so every raise in HttpTransfer
// releases the socket. It cannot be copied, so the descriptor is never closed twice.
class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Waits until fd has one of events, the call is cancelled or the deadline passes: true when fd
// is ready, false at the deadline. Raises the cancel error.
bool WaitFor(int fd, short events, const QDeadlineTimer& deadline, const CallCancel& cancel) {
    for (;;) {
        // A cancel that came before the wait raises without polling.
        cancel.check(kSource);
        // The cancel's eventfd becomes readable on cancel, so poll wakes at once instead of
        // running to the deadline. Without an eventfd, only the socket is polled, and a cancel is
        // seen only when poll returns.
        pollfd fds[2] = {{fd, events, 0}, {cancel.fd(), POLLIN, 0}};
        const qint64 left = deadline.remainingTime();
        // A deadline with no end leaves -1, which poll takes as no bound. The cap of 2^30 ms keeps
        // the value within an int; option timeouts, a day at most, stay below it.
        const int rc = ::poll(fds, cancel.fd() >= 0 ? 2 : 1, int(std::min<qint64>(left, 1 << 30)));
        // A signal that interrupts poll retries with whatever time is left on the same deadline.
        if (rc < 0 && errno == EINTR) continue;
        if (rc < 0) RaiseErrno(errno);
        // Checked again, so a cancel raises even when the socket also became ready.
        cancel.check(kSource);
        // poll returning 0 means the deadline passed.
        if (rc == 0) return false;
        // An error or hang-up shows in the next call on the socket.
        if (fds[0].revents) return true;
    }
}

// The first IPv4 address of a name, or nothing.
std::optional<QString> LookUp(const QByteArray& name) {
    // Only IPv4 is asked for, since HttpTransfer connects with an IPv4 socket and a sockaddr_in.
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // An empty name fails without asking the resolver.
    if (name.isEmpty() || getaddrinfo(name.constData(), nullptr, &hints, &found) != 0 || !found) return std::nullopt;
    char text[INET_ADDRSTRLEN] = {};
    // Only the first address is used; no other is tried if connecting to it fails.
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof text);
    freeaddrinfo(found);
    // Latin-1 is enough, since the text holds only digits and dots.
    return QString::fromLatin1(text);
}

// ResolveHost bounded by the deadline and the cancel. The look-up itself cannot be stopped: it
// runs on a thread of its own that is left to end by itself when the call gives up on it.
QString ResolveWithin(const QString& host, const QDeadlineTimer& deadline, const CallCancel& cancel) {
    const QByteArray name = host.toUtf8();
    in_addr address{};
    // A dotted IPv4 literal needs no look-up and cannot block, so it is returned at once.
    if (inet_pton(AF_INET, name.constData(), &address) == 1) return host;
    // Shared by the caller and the look-up thread. The thread holds its own shared_ptr, so the
    // state and its eventfd outlive a caller that gave up, and are closed when the thread ends.
    struct Lookup {
        std::mutex mutex;
        std::optional<QString> address;
        int doneFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        ~Lookup() {
            if (doneFd >= 0) ::close(doneFd);
        }
    };
    auto lookup = std::make_shared<Lookup>();
    // Without the eventfd there is nothing to wait on, so the call fails with the errno of its
    // creation.
    if (lookup->doneFd < 0) RaiseErrno(errno);
    // The thread captures name by value, so the name stays valid for it even after the caller has
    // returned.
    std::thread([lookup, name] {
        std::optional<QString> found = LookUp(name);
        // This lock pairs with the caller's lock below, so the address written here is complete
        // when it is read.
        std::lock_guard<std::mutex> lock(lookup->mutex);
        lookup->address = std::move(found);
        const uint64_t one = 1;
        if (::write(lookup->doneFd, &one, sizeof one) < 0) return;  // an eventfd write of 1 does not fail
    }).detach();
    // The wait shares connectBy with the connect that follows, so a slow look-up leaves less time
    // to connect.
    if (!WaitFor(lookup->doneFd, POLLIN, deadline, cancel))
        RaiseTimedOut(QStringLiteral("the name %1 was not found within the connect timeout").arg(host));
    std::lock_guard<std::mutex> lock(lookup->mutex);
    // The look-up ended but found nothing, so the host-not-found number is raised.
    if (!lookup->address) RaiseSocketError(kHostNotFound);
    return *lookup->address;
}

}  // namespace

QString HostOf(const QString& url) {
    const qsizetype scheme = url.indexOf(QLatin1String("://"));
    const qsizetype start = scheme < 0 ? 0 : scheme + 3;
    const qsizetype slash = url.indexOf(QLatin1Char('/'), start);
    return url.mid(start, slash < 0 ? -1 : slash - start);
}

// The blocking form of ResolveWithin. It returns an empty string when the name does not resolve
// and leaves the host-not-found number for SocketErrorText(0).
QString ResolveHost(const QString& host) {
    const QByteArray name = host.toUtf8();
    in_addr address{};
    if (inet_pton(AF_INET, name.constData(), &address) == 1) return host;
    const std::optional<QString> found = LookUp(name);
    if (!found) lastSocketError = kHostNotFound;
    return found.value_or(QString());
}

// Number 0 stands for the calling thread's last socket error. A number not in the table gives
// "unknown error".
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

// pos_ is the offset in body of the first byte not yet parsed. The first line lists the columns;
// records are parsed only up to the last record separator, and pos_ then points just past it.
void HttpAnswerBuilder::feed(QByteArrayView body) {
    if (!columnsRead_) {
        const qsizetype lineEnd = body.indexOf('\n');
        // Without a whole column line, nothing can be parsed yet.
        if (lineEnd < 0) return;
        readColumns(body.first(lineEnd));
        pos_ = lineEnd + 1;
    }
    if (pos_ >= body.size()) return;
    // Searches for the last separator, not the first, so every record already complete in body is
    // parsed in one pass.
    const void* last = ::memrchr(body.data() + pos_, kRecordSeparator, size_t(body.size() - pos_));
    if (!last) return;
    const qsizetype end = static_cast<const char*>(last) - body.data();
    readRecords(body.sliced(pos_, end - pos_));
    pos_ = end + 1;
}

// Parses what feed left. With no line break at all, the whole body becomes the column line.
// Otherwise the bytes after the last separator form one more record, unless the answer was cut,
// since they may then be a partial record.
std::shared_ptr<db::Recordset> HttpAnswerBuilder::finish(QByteArrayView body, bool cut) {
    feed(body);
    if (!columnsRead_) {
        if (!body.isEmpty()) readColumns(body);  // a line alone, as a socket error text
    } else if (pos_ < body.size() && !cut) {
        readRecords(body.sliced(pos_));  // a last record without its ESC still counts
    }
    // The appended rows become the recordset's rows, and the cursor is set on the first. rs_ is
    // moved out, leaving the builder without a recordset.
    rs_->commitAppendedRows();
    rs_->moveFirst();
    return std::move(rs_);
}

// The line is a comma list of name:type. The type follows the last colon, so a name may contain
// colons. "str" gives variant, "date" gives date, and any other or missing type gives integer:
// "id,name:str,at:date" gives one field of each.
void HttpAnswerBuilder::readColumns(QByteArrayView bytes) {
    columnsRead_ = true;
    const QString text = QString::fromUtf8(bytes);
    QStringView line(text);
    // A CRLF line end leaves a CR before the newline at which feed cut the line.
    if (line.endsWith(u'\r')) line.chop(1);
    // An empty line marks the columns as read but adds no fields, so readRecords then ignores
    // every record.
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
    // Every value of a field of variant type comes as text: its column keeps text, not an
    // object per value (a value of another type set later widens it).
    std::vector<db::ColumnStore> columns;
    std::vector<db::ColumnStore> originals;
    for (int c = 0; c < rs_->fieldCount(); ++c) {
        // Variant fields get a text store; every other field keeps the store kind its column
        // already has.
        const db::StorageKind kind = rs_->field(c).type == db::Type::Variant ? db::StorageKind::Text : rs_->column(c).kind();
        columns.emplace_back(kind);
        originals.emplace_back(kind);
    }
    // These empty stores replace the recordset's columns before any row is read.
    rs_->restoreRows({}, std::move(columns), std::move(originals), {});
}

void HttpAnswerBuilder::readRecords(QByteArrayView records) {
    const int columns = rs_->fieldCount();
    if (columns == 0) return;
    const char* at = records.data();
    const char* const end = at + records.size();
    // The row count continues from what earlier feeds appended, so the reserve keeps growing
    // across calls.
    size_t rows = rs_->column(0).size();
    for (;; ++rows) {
        // Room ahead, grown geometrically: the columns are not moved for every piece read (and
        // the records are not counted first).
        if (rows >= reserved_) {
            // The first reserve is 64 rows, then 128, 256 and so on, doubling each time the rows
            // reach it.
            reserved_ = std::max<size_t>(64, reserved_ * 2);
            for (int c = 0; c < columns; ++c) rs_->column(c).reserve(reserved_);
        }
        const auto* found = static_cast<const char*>(std::memchr(at, kRecordSeparator, size_t(end - at)));
        // The last record of the slice has no separator after it and ends at the slice's end, so
        // even an empty slice makes one row.
        const char* const recordEnd = found ? found : end;
        int c = 0;
        // Values past the column count are ignored, and reading stops after the last field
        // separator.
        for (const char* value = at; c < columns;) {
            const auto* separator = static_cast<const char*>(std::memchr(value, kFieldSeparator, size_t(recordEnd - value)));
            const char* const valueEnd = separator ? separator : recordEnd;
            readValue(c++, QByteArrayView(value, valueEnd - value));
            if (!separator) break;
            value = separator + 1;
        }
        // A record with fewer values than columns gets nulls in the rest.
        for (; c < columns; ++c) rs_->column(c).appendNull();
        if (!found) return;
        at = found + 1;
    }
}

// Takes a fast path for each store kind. Text stores take the raw bytes and variant stores the
// decoded string. Integer and date-time stores take the plain forms, checked with ASCII alone.
// Anything these cannot judge goes to readOtherValue.
void HttpAnswerBuilder::readValue(int c, QByteArrayView value) {
    db::ColumnStore& store = rs_->column(c);
    switch (store.kind()) {
    case db::StorageKind::Text: store.appendBytes(value.data(), size_t(value.size())); return;
    case db::StorageKind::Variant: store.appendVariant(QString::fromUtf8(value)); return;
    case db::StorageKind::Int:
    case db::StorageKind::DateTime: {
        const std::optional<QByteArrayView> trimmed = AsciiTrimmed(value);
        if (!trimmed) break;
        // A value of blanks only is stored as null, not as zero or an error.
        if (trimmed->isEmpty()) {
            store.appendNull();
            return;
        }
        if (store.kind() == db::StorageKind::Int) {
            if (const std::optional<int64_t> number = PlainInteger(*trimmed)) {
                store.appendInt(*number);
                return;
            }
        } else if (int64_t at; ParseIsoDateTime(*trimmed, &at)) {
            store.appendInt(at);
            return;
        }
        break;
    }
    default: break;
    }
    readOtherValue(c, value);
}

// The slow path. It decodes the value, trims Unicode blanks, tries the integer or ISO form again
// on the trimmed text, and then tries the recordset's own conversion. A value that still cannot
// convert is stored as null, so the answer does not fail.
void HttpAnswerBuilder::readOtherValue(int c, QByteArrayView bytes) {
    db::ColumnStore& store = rs_->column(c);
    const QString value = QString::fromUtf8(bytes);
    const QStringView trimmed = QStringView(value).trimmed();
    if (trimmed.isEmpty()) {
        store.appendNull();
        return;
    }
    if (store.kind() == db::StorageKind::Int) {
        bool ok = false;
        // toLongLong also accepts a plus sign and any digit count within range, which PlainInteger
        // refuses.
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
    // The conversion error is dropped, since a failed conversion becomes a null.
    const std::optional<QVariant> converted = db::Recordset::convertValue(rs_->field(c), value, &ignored);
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

// Splits at the last colon and uses the port only when it is a number from 1 to 65535. Otherwise
// the whole text stays the host and the default port applies: "h:8080" gives h and 8080, while
// "h:x" gives "h:x" and the default.
void SplitHostPort(const QString& hostAndPort, QString* host, quint16* port, quint16 defaultPort) {
    *host = hostAndPort;
    *port = defaultPort;
    const qsizetype colon = hostAndPort.lastIndexOf(QLatin1Char(':'));
    if (colon < 0) return;
    bool ok = false;
    const uint p = hostAndPort.mid(colon + 1).toUInt(&ok);
    if (ok && p > 0 && p <= 65535) {
        *port = quint16(p);
        *host = hostAndPort.left(colon);
    }
}

// Sends request to host:port and hands each received piece to receive until the server closes or
// receive returns false. One deadline bounds the name look-up and the connect together. Each send
// wait and each read wait gets a fresh read timeout, so only silence is timed. Raises socket
// errors, time-outs and the cancel error.
void HttpTransfer(const QString& host, quint16 port, const QByteArray& request, const RemoteTimeouts& timeouts,
                  const CallCancel& cancel, const std::function<bool(QByteArrayView)>& receive) {
    const QString where = host + QLatin1Char(':') + QString::number(port);
    const QDeadlineTimer connectBy(timeouts.connectMs);
    // The socket is non-blocking, so every wait goes through WaitFor and can be cancelled.
    // Close-on-exec keeps child processes from inheriting it.
    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.fd() < 0) {
        // The errno is recorded for SocketErrorText(0), though the message raised is a fixed text.
        lastSocketError = TableNumberOfErrno(errno);
        Raise(QStringLiteral("OpenSocket Error: Invalid Socket"));
    }
    const QString address = ResolveWithin(host, connectBy, cancel);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    // address is dotted IPv4 text, either the literal itself or what LookUp found.
    inet_pton(AF_INET, address.toLatin1().constData(), &peer.sin_addr);
    // A non-blocking connect normally reports EINPROGRESS. Its outcome is read from SO_ERROR once
    // the socket becomes writable.
    if (::connect(socket.fd(), reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
        if (errno != EINPROGRESS && errno != EINTR) RaiseErrno(errno);
        if (!WaitFor(socket.fd(), POLLOUT, connectBy, cancel))
            RaiseTimedOut(QStringLiteral("%1 took no connection within %2").arg(where, DurationText(timeouts.connectMs)));
        int error = 0;
        socklen_t length = sizeof error;
        // SO_ERROR holds the connect's own errno, which is raised through the table.
        if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) RaiseErrno(errno);
        if (error != 0) RaiseErrno(error);
    }

    // A server that refuses a request before reading all of it answers why and closes: a send
    // that fails then is told by that answer, if one came.
    int sendError = 0;
    // Partial sends continue from sent until every byte is out or a send error is kept.
    qsizetype sent = 0;
    while (sent < request.size() && sendError == 0) {
        // No SIGPIPE: a peer that went away is a send error, not the end of the program.
        const ssize_t n = ::send(socket.fd(), request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // When the send buffer is full, the loop waits for room, with a fresh read timeout for
            // each wait.
            if (!WaitFor(socket.fd(), POLLOUT, QDeadlineTimer(timeouts.readMs), cancel))
                RaiseTimedOut(QStringLiteral("%1 took none of the request for %2").arg(where, DurationText(timeouts.readMs)));
        } else if (n < 0 && errno != EINTR) {
            // The error is kept, not raised, because the read below may still get the server's
            // answer, which then takes its place.
            sendError = errno;
        }
    }

    // The read timeout counts silence: a long answer that keeps coming is never cut by it.
    std::vector<char> chunk(static_cast<size_t>(kHttpChunkBytes));
    // Decides which time-out message is raised and whether a kept send error counts.
    bool heard = false;
    for (;;) {
        if (!WaitFor(socket.fd(), POLLIN, QDeadlineTimer(timeouts.readMs), cancel))
            RaiseTimedOut(heard ? QStringLiteral("%1 stopped answering for %2").arg(where, DurationText(timeouts.readMs))
                                : QStringLiteral("%1 sent no answer within %2").arg(where, DurationText(timeouts.readMs)));
        const ssize_t n = ::recv(socket.fd(), chunk.data(), chunk.size(), 0);
        if (n > 0) {
            heard = true;
            // A false return from receive ends the transfer early, without an error.
            if (!receive(QByteArrayView(chunk.data(), qsizetype(n)))) return;
        } else if (n == 0) {
            // End of stream with nothing heard after a failed send raises the send's error;
            // otherwise it ends the transfer normally.
            if (!heard && sendError != 0) RaiseErrno(sendError);
            return;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            // Before any answer, a kept send error takes precedence over the read's own errno.
            RaiseErrno(!heard && sendError != 0 ? sendError : errno);
        }
    }
}

// Raises a generic error whose text is "HTTP" and the status, followed by the trimmed text, cut to
// 2000 characters with "..." appended.
[[noreturn]] void RaiseHttpStatus(int status, const QString& text, const QString& source) {
    // The server's own words are the message; a long page is not worth a box of its size.
    constexpr qsizetype kShown = 2000;
    QString shown = text.trimmed();
    if (shown.size() > kShown) shown = shown.left(kShown) + QStringLiteral("...");
    throw RaisedError(int(db::Error::Generic), source,
                      QStringLiteral("HTTP %1").arg(status) + (shown.isEmpty() ? QString() : QStringLiteral(": ") + shown));
}

namespace {

// A status of 0 counts as success, as does every 2xx code.
bool StatusIsSuccess(int status) { return status == 0 || (status >= 200 && status <= 299); }

// Strips trailing line ends, then blanks, from header and chunk lines.
QByteArray TrimmedLine(QByteArray line) {
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    return line.trimmed();
}

}  // namespace

// In the Head state, bytes gather in held_ until the blank line; the head then goes to head, and
// the bytes after it are fed again in the new state. Afterwards, bytes go to body by state: all of
// them until close, up to the remaining length, or through the chunk parser. In Done or Malformed
// they are dropped.
void HttpFraming::add(QByteArrayView bytes, QByteArray* head, QByteArray* body) {
    if (state_ != State::Head) {
        if (state_ == State::UntilClose) {
            body->append(bytes);
        } else if (state_ == State::Length) {
            // remaining_ bounds the take, so bytes past the announced length are dropped once the
            // state is Done.
            const qsizetype take = qsizetype(std::min<qint64>(remaining_, bytes.size()));
            body->append(bytes.first(take));
            remaining_ -= take;
            if (remaining_ == 0) state_ = State::Done;
        } else if (state_ != State::Done && state_ != State::Malformed) {
            readChunked(bytes, body);
        }
        return;
    }
    // The search restarts three bytes before the new bytes, so a blank line split across pieces is
    // still found without scanning older bytes again.
    qsizetype from = std::max<qsizetype>(0, held_.size() - 3);
    held_.append(bytes);
    if (!bomChecked_ && held_.size() >= 3) {
        bomChecked_ = true;
        // A byte-order mark before the head is dropped, and the search starts again from 0 because
        // held_ has shifted.
        if (held_.startsWith("\xEF\xBB\xBF")) {
            held_.remove(0, 3);
            from = 0;
        }
    }
    const qsizetype end = held_.indexOf("\r\n\r\n", from);
    // No blank line within the bound, however the bytes came: no head at all.
    if (end > kHttpMaxHeadBytes || (end < 0 && held_.size() > kHttpMaxHeadBytes + 3)) {
        state_ = State::UntilClose;
        body->append(held_);
        held_.clear();
        return;
    }
    if (end < 0) return;
    // The head keeps its closing blank line, and rest holds what this piece carried beyond it.
    const QByteArray whole = held_.left(end + 4);
    const QByteArray rest = held_.mid(end + 4);
    held_.clear();
    head->append(whole);
    headDone_ = true;
    readHead(whole);
    // This recursion runs at most once, since readHead always leaves the Head state.
    if (!rest.isEmpty()) add(rest, head, body);
}

// An answer that ended while still in the Head state had no blank line, so its held bytes, minus a
// mark, are all body.
void HttpFraming::finish(QByteArray* body) {
    if (state_ != State::Head) return;
    if (!bomChecked_ && held_.startsWith("\xEF\xBB\xBF")) held_.remove(0, 3);
    bomChecked_ = true;
    body->append(held_);
    held_.clear();
    state_ = State::UntilClose;
}

// Reads the status and reason from a first line that starts with "HTTP/", so "HTTP/1.1 404 Not
// Found" gives 404 and "Not Found". Without that line, the status is left as it was; the framing
// headers are read either way.
void HttpFraming::readHead(const QByteArray& head) {
    const QList<QByteArray> lines = head.split('\n');
    const QByteArray statusLine = TrimmedLine(lines.value(0));
    if (statusLine.startsWith("HTTP/")) {
        const QList<QByteArray> parts = statusLine.split(' ');
        bool ok = false;
        const int status = parts.value(1).toInt(&ok);
        // A status outside 100 to 999 is ignored.
        if (ok && status >= 100 && status <= 999) status_ = status;
        const qsizetype reasonAt = statusLine.indexOf(' ', statusLine.indexOf(' ') + 1);
        if (reasonAt > 0) reason_ = QString::fromLatin1(statusLine.mid(reasonAt + 1)).trimmed();
    }
    bool chunked = false;
    std::optional<qint64> length;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = TrimmedLine(lines[i]);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "transfer-encoding") {
            // A value that ends in "chunked" means chunked, whatever codings come before it.
            chunked = value.toLower().endsWith("chunked");
        } else if (name == "content-length") {
            bool ok = !value.isEmpty();
            for (const char c : value) ok = ok && c >= '0' && c <= '9';
            // Only plain digits, 18 at most, count as a length; any other value is malformed.
            const qint64 n = ok && value.size() <= 18 ? value.toLongLong() : -1;
            // Two lengths that disagree leave the end of the answer unknown.
            if (n < 0 || (length && *length != n)) {
                state_ = State::Malformed;
                return;
            }
            length = n;
        }
    }
    // No body follows a HEAD answer, a 1xx, a 204 or a 304. Chunked takes precedence over a
    // length, and with neither, the body runs until the connection closes.
    if (headOnly_ || (status_ >= 100 && status_ < 200) || status_ == 204 || status_ == 304) {
        state_ = State::Done;
    } else if (chunked) {
        state_ = State::ChunkSize;
    } else if (length) {
        remaining_ = *length;
        state_ = remaining_ == 0 ? State::Done : State::Length;
    } else {
        state_ = State::UntilClose;
    }
}

// Takes one LF-ended line starting at at, joined to bytes held from earlier pieces. When no LF has
// come yet, it holds the rest and returns false, so the caller waits for more.
bool HttpFraming::takeLine(QByteArrayView data, qsizetype& at, QByteArray* line) {
    // A framing line is short; a long one is not HTTP.
    constexpr qsizetype kMaxLine = 4096;
    const qsizetype lf = data.sliced(at).indexOf('\n');
    if (lf < 0) {
        held_.append(data.sliced(at));
        at = data.size();
        // A held partial line past 4096 bytes marks the answer malformed, as does a whole line
        // longer than 4096 bytes plus its LF.
        if (held_.size() > kMaxLine) state_ = State::Malformed;
        return false;
    }
    *line = held_ + data.sliced(at, lf + 1).toByteArray();
    held_.clear();
    at += lf + 1;
    if (line->size() > kMaxLine + 1) {
        state_ = State::Malformed;
        return false;
    }
    return true;
}

// Walks the chunk states over data until the data is used up or the state ends: a size line, that
// many bytes, the line end after them, and after the zero-size chunk, trailer lines up to a blank
// one.
void HttpFraming::readChunked(QByteArrayView data, QByteArray* body) {
    qsizetype at = 0;
    while (at < data.size()) {
        QByteArray line;
        switch (state_) {
        case State::ChunkSize: {
            if (!takeLine(data, at, &line)) return;
            QByteArray size = TrimmedLine(line);
            // Chunk extensions after ';' are ignored.
            if (const qsizetype semicolon = size.indexOf(';'); semicolon >= 0) size = size.left(semicolon).trimmed();
            // At most 15 hex digits are accepted, so the size fits a qint64 with room to spare;
            // "1a" gives 26 bytes.
            bool ok = !size.isEmpty() && size.size() <= 15;
            const qint64 n = ok ? size.toLongLong(&ok, 16) : -1;
            if (!ok || n < 0) {
                state_ = State::Malformed;
                return;
            }
            remaining_ = n;
            state_ = n == 0 ? State::Trailer : State::ChunkData;
            break;
        }
        case State::ChunkData: {
            // A chunk may span pieces; remaining_ carries what is still due.
            const qsizetype take = qsizetype(std::min<qint64>(remaining_, data.size() - at));
            body->append(data.sliced(at, take));
            at += take;
            remaining_ -= take;
            if (remaining_ == 0) state_ = State::ChunkEnd;
            break;
        }
        case State::ChunkEnd:
            if (!takeLine(data, at, &line)) return;
            // The line end after a chunk's data must be an empty line.
            if (!TrimmedLine(line).isEmpty()) {
                state_ = State::Malformed;
                return;
            }
            state_ = State::ChunkSize;
            break;
        case State::Trailer:
            if (!takeLine(data, at, &line)) return;
            // Trailer headers are read and dropped until the blank line.
            if (TrimmedLine(line).isEmpty()) state_ = State::Done;
            break;
        default: return;
        }
    }
}

namespace {

// The UTF-16 units of bytes when they are valid UTF-8 (no overlong form, no surrogate, nothing
// past U+10FFFF), else -1.
qsizetype Utf8Units(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const uchar*>(bytes.data());
    const auto* end = p + bytes.size();
    qsizetype units = 0;
    while (p < end) {
        // Plain ASCII eight bytes at a time.
        while (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            // Any byte with its top bit set stops the fast path, and the loop goes on byte by
            // byte.
            if (word & 0x8080808080808080ull) break;
            p += 8;
            units += 8;
        }
        if (p == end) break;
        const uchar c = *p;
        if (c < 0x80) {
            ++p;
            ++units;
            continue;
        }
        int length = 0;
        // The bounds on the second byte reject overlong forms (E0 needs A0 or more, F0 needs 90 or
        // more), surrogates (ED allows at most 9F) and code points past U+10FFFF (F4 allows at
        // most 8F).
        uchar low = 0x80, high = 0xBF;  // the bounds of the second byte
        // C0 and C1 could only start overlong forms, and F5 and above start nothing valid, so both
        // fail, like a lone continuation byte.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            return -1;
        }
        // A sequence cut off by the end of bytes also fails.
        if (end - p < length || p[1] < low || p[1] > high) return -1;
        for (int i = 2; i < length; ++i)
            if ((p[i] & 0xC0) != 0x80) return -1;
        p += length;
        // A four-byte character takes two UTF-16 units: "é" counts 1, and a character above U+FFFF
        // counts 2.
        units += length == 4 ? 2 : 1;
    }
    return units;
}

}  // namespace

// The framing splits each piece into head bytes and body bytes. The head is kept whole; the body
// is kept only while the bound has room. Pieces are ignored after finish.
void HttpResponseReader::add(QByteArrayView chunk) {
    if (finished_) return;
    // The member buffers are reused for each piece and emptied first, so only this piece's bytes
    // are seen.
    head_.resize(0);
    piece_.resize(0);
    framing_.add(chunk, &head_, &piece_);
    if (!head_.isEmpty()) addText(head_, false);
    if (!piece_.isEmpty() && !full()) {
        // A NUL ends what a read gives.
        const qsizetype nul = piece_.indexOf('\0');
        addText(nul < 0 ? QByteArrayView(piece_) : QByteArrayView(piece_).first(nul), true);
    }
}

// Valid UTF-8 is appended as it is, with its units counted. Otherwise the bytes are decoded (the
// body with decode_, the head as UTF-8) and encoded again, so text_ always holds UTF-8 and chars_
// its UTF-16 length.
void HttpResponseReader::appendWhole(QByteArrayView bytes, bool body) {
    const qsizetype units = Utf8Units(bytes);
    if (units >= 0) {
        text_.append(bytes);
        chars_ += units;
        return;
    }
    // A head is whole lines and a body's piece whole characters: each decodes by itself.
    const QString text = body ? decode_(bytes) : QString::fromUtf8(bytes);
    text_.append(text.toUtf8());
    chars_ += text.size();
}

// The bound counts UTF-16 units, and reaching it, even exactly, marks the answer cut. With a bound
// of 5 and "abcd" plus a four-byte character held (6 units), the whole character goes and 4 units
// remain.
void HttpResponseReader::cutToBound() {
    if (chars_ < maxChars_) return;
    cut_ = true;
    // Whole characters go: one whose two units would straddle the bound goes with its second.
    while (chars_ > maxChars_) {
        qsizetype at = text_.size() - 1;
        while (at > 0 && (uchar(text_[at]) & 0xC0) == 0x80) --at;
        chars_ -= uchar(text_[at]) >= 0xF0 ? 2 : 1;
        text_.truncate(at);
    }
}

// Head bytes are appended whole and mark where the body starts. Body bytes are joined to any
// incomplete character left by the last piece, and only whole characters are appended. After each
// call the bound is applied, and the body start is updated unless the head is kept.
void HttpResponseReader::addText(QByteArrayView bytes, bool body) {
    if (!body) {
        appendWhole(bytes, false);
        headBytes_ = text_.size();
    } else {
        QByteArrayView data = bytes;
        QByteArray joined;
        if (!pending_.isEmpty()) {
            joined = pending_;
            joined.append(bytes);
            data = joined;
        }
        // Up to a lead byte near the end whose continuation bytes have not all come.
        qsizetype whole = data.size();
        for (qsizetype back = 1; back <= 3 && back <= data.size(); ++back) {
            const uchar c = uchar(data[data.size() - back]);
            if ((c & 0xC0) == 0x80) continue;
            const int needed = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            // For data ending in E2 82, the lead byte at back 2 needs 3 bytes, so those two wait
            // in pending_ for the next piece. An ASCII last byte needs only 1, so everything is
            // kept.
            if (back < needed) whole = data.size() - back;
            break;
        }
        qsizetype from = 0;
        // A byte-order mark opening the body is no text (a lead byte waits for its bytes, so a
        // whole mark is here by the first decode).
        if (!bodyStarted_ && whole > 0) {
            bodyStarted_ = true;
            if (data.startsWith("\xEF\xBB\xBF")) from = 3;
        }
        appendWhole(data.sliced(from, whole - from), true);
        pending_ = data.sliced(whole).toByteArray();
    }
    cutToBound();
    // headBytes_ may lie past a text that was cut, hence the min.
    if (!keepHeaders_ && framing_.headDone()) bodyStart_ = std::min(headBytes_, text_.size());
}

// Flushes what the framing still held and any bytes of an unfinished character, then refuses
// further pieces; calling it again does nothing.
void HttpResponseReader::finish() {
    if (finished_) return;
    QByteArray body;
    framing_.finish(&body);
    if (!body.isEmpty() && !full()) {
        const qsizetype nul = body.indexOf('\0');
        addText(nul < 0 ? QByteArrayView(body) : QByteArrayView(body).first(nul), true);
    }
    // The bytes of a character the answer never completed.
    if (!pending_.isEmpty() && !full()) {
        // decode_ gets the incomplete sequence on its own, and what it returns is added and
        // counted.
        const QString rest = decode_(pending_);
        text_.append(rest.toUtf8());
        chars_ += rest.size();
        pending_.clear();
        cutToBound();
    }
    finished_ = true;
}

// Removes n bytes at the start of the body, the part the builder has parsed, capped at what the
// text holds. Nothing is removed when no body start is known.
void HttpResponseReader::dropBody(qsizetype n) {
    if (bodyStart_ < 0 || n <= 0) return;
    text_.remove(bodyStart_, qMin(n, text_.size() - bodyStart_));
}

// Finishes, strips the head when it is not kept, and hands over the text. The counters are reset,
// so a later call starts from nothing.
QByteArray HttpResponseReader::takeBytes() {
    finish();
    if (bodyStart_ > 0) text_.remove(0, bodyStart_);
    bodyStart_ = 0;
    headBytes_ = 0;
    chars_ = 0;
    return std::move(text_);
}

namespace {

// Builds a GET or HEAD line for url and always adds a Range header, where to 0 means open-ended:
// from 0 and to 0 ask for "bytes=0-", and from 10 to 20 ask for "bytes=10-20".
QByteArray RequestText(HttpMethod method, const QString& url, qint64 from, qint64 to, const QString& host,
                       const HttpCaller& caller) {
    QString request = (method == HttpMethod::Head ? QStringLiteral("HEAD ") : QStringLiteral("GET ")) + url +
                      QStringLiteral(" HTTP/1.1\r\n");
    request += to != 0 ? QStringLiteral("Range: bytes=%1-%2\r\n").arg(from).arg(to)
                       : QStringLiteral("Range: bytes=%1-\r\n").arg(from);
    request += QStringLiteral("Host: ") + host + QStringLiteral("\r\n");
    request += QStringLiteral("Accept: */*\r\n");
    request += QStringLiteral("User-Agent: ") + QLatin1String(kUserAgent) + QStringLiteral("\r\n");
    // Basic credentials are sent only with a password; a user alone is not sent.
    if (!caller.password.isEmpty())
        request += QStringLiteral("Authorization: Basic ") +
                   QString::fromLatin1((caller.user + QLatin1Char(':') + caller.password).toUtf8().toBase64()) +
                   QStringLiteral("\r\n");
    // The server runs only read-only statements for a request without it (a page of another
    // site could make a browser send one).
    request += QStringLiteral("X-Kelvora-Client: 1\r\n");
    // Connection: close lets the end of the connection end an answer that has no length.
    request += QStringLiteral("Connection: close\r\n\r\n");
    return request.toUtf8();
}

// One exchange on a worker thread: the response as UTF-8; with a builder, the body is handed to
// it as it grows.
QByteArray Exchange(HttpMethod method, const QString& url, qint64 from, qint64 to, bool keepHeaders, qsizetype maxChars,
                    const HttpCaller& caller, bool* cut, HttpAnswerBuilder* builder = nullptr) {
    *cut = false;
    // The Host header keeps the port as written in url, while the socket uses the split host and
    // port, 80 by default.
    const QString hostAndPort = HostOf(url);
    QString host;
    quint16 port = 80;
    SplitHostPort(hostAndPort, &host, &port);
    const QByteArray request = RequestText(method, url, from, to, hostAndPort, caller);
    // The caller's timeouts, when set, take precedence over the options file.
    const RemoteTimeouts timeouts = caller.timeouts.value_or(ReadRemoteTimeouts());
    QByteArray text;
    RunRemoteCall(QStringLiteral("Waiting for the data server at ") + hostAndPort + QStringLiteral(" to answer."),
                  [&](const CallCancel& cancel) {
                      // The reader lives inside the worker's work, and only text leaves it,
                      // through the capture.
                      HttpResponseReader reader(keepHeaders, maxChars, method == HttpMethod::Head);
                      HttpTransfer(host, port, request, timeouts, cancel, [&](QByteArrayView piece) {
                          reader.add(piece);
                          // The records read are not kept twice: only what follows the last whole one stays.
                          if (builder && reader.bodyStart() >= 0 && StatusIsSuccess(reader.framing().status())) {
                              builder->feed(QByteArrayView(reader.bytes()).sliced(reader.bodyStart()));
                              reader.dropBody(builder->release());
                          }
                          // Reading ends once the reader reports done, even before the server
                          // closes.
                          return !reader.done();
                      });
                      reader.finish();
                      const HttpFraming& framing = reader.framing();
                      // The checks run in order: framing, then status, then a short answer, so an
                      // error status is reported even when its body came up short.
                      if (framing.malformed())
                          Raise(QStringLiteral("The answer of %1 is not HTTP: its length or chunks cannot be read")
                                    .arg(hostAndPort));
                      if (!StatusIsSuccess(framing.status()))
                          RaiseHttpStatus(framing.status(),
                                          reader.bodyBytes().isEmpty() ? framing.reason() : QString::fromUtf8(reader.bodyBytes()),
                                          kSource);
                      // A short answer that filled the bound counts as a cut, not a failure.
                      if (framing.shortOfItsLength() && !reader.full())
                          Raise(QStringLiteral("%1 closed the connection before its whole answer came").arg(hostAndPort),
                                kConnectionReset);
                      *cut = reader.cut();
                      text = reader.takeBytes();
                  });
    return text;
}

}  // namespace

// Returns the answer as text; whether it was cut is not passed on.
QString HttpRequest(HttpMethod method, const QString& url, qint64 from, qint64 to, bool keepHeaders, qsizetype maxChars,
                    const HttpCaller& caller) {
    bool cut = false;
    return QString::fromUtf8(Exchange(method, url, from, to, keepHeaders, maxChars, caller, &cut));
}

// Escapes % first, so the escapes added afterwards are not escaped again. Line breaks become
// spaces, then spaces, '+' and '#' become escapes: "a b+c" gives "a%20b%2Bc". Other characters go
// as they are.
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

// Parses a whole body at once with a fresh builder.
std::shared_ptr<db::Recordset> ParseHttpAnswer(QByteArrayView body, bool cut) { return HttpAnswerBuilder().finish(body, cut); }

std::shared_ptr<db::Recordset> ParseHttpAnswer(QStringView body, bool cut) { return ParseHttpAnswer(body.toUtf8(), cut); }

// The statement goes in the q parameter. Records are parsed while they arrive, so body holds only
// the bytes after the last whole record, for finish.
std::shared_ptr<db::Recordset> HttpQuery(const WebScriptTarget& target, const QString& statement, qsizetype maxChars) {
    const QString url = target.url + QStringLiteral("?q=") + EscapeHttpStatement(statement);
    bool cut = false;
    HttpAnswerBuilder builder;
    // The empty timeouts make the exchange read them from the options.
    const QByteArray body = Exchange(HttpMethod::Get, url, 0, 0, false, maxChars,
                                     HttpCaller{target.user, target.password, {}}, &cut, &builder);
    return builder.finish(body, cut);
}

// The same query without credentials, so no Authorization header is sent.
std::shared_ptr<db::Recordset> HttpQuery(const QString& httpUrl, const QString& statement, qsizetype maxChars) {
    return HttpQuery(WebScriptTarget{httpUrl, {}, {}}, statement, maxChars);
}
