#include "db/data_server_protocol.h"
#include <QDataStream>
#include <QIODevice>

namespace dataserver {
namespace {
// Each message starts with its own tag: a body of another kind never decodes.
enum : quint32 {
    kBatchRequestTag = 0x4B564251,  // "KVBQ"
    kBatchAnswerTag = 0x4B564241,   // "KVBA"
    kSettingRequestTag = 0x4B565351,
    kSettingAnswerTag = 0x4B565341,
};
// More commands than this in one request is no batch a window makes.
constexpr quint32 kMaxCommands = 100000;

template <typename Write>
QByteArray encode(quint32 tag, Write write) {
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_6_0);
    s << tag;
    write(s);
    return out;
}

template <typename T, typename Read>
std::optional<T> decode(const QByteArray& body, quint32 tag, Read read) {
    QDataStream s(body);
    s.setVersion(QDataStream::Qt_6_0);
    quint32 got = 0;
    s >> got;
    if (s.status() != QDataStream::Ok || got != tag) return std::nullopt;
    T value;
    if (!read(s, value) || s.status() != QDataStream::Ok || !s.atEnd()) return std::nullopt;
    return value;
}
}  // namespace

QByteArray Encode(const BatchRequest& request) {
    return encode(kBatchRequestTag, [&](QDataStream& s) {
        s << request.connectString << quint32(request.commands.size());
        for (const Command& c : request.commands) s << c.name << c.text;
    });
}

QByteArray Encode(const BatchAnswer& answer) {
    return encode(kBatchAnswerTag, [&](QDataStream& s) {
        s << answer.description << quint32(answer.recordsets.size());
        for (const QByteArray& r : answer.recordsets) s << r;
    });
}

QByteArray BatchAnswerHead(quint32 recordsets) {
    return encode(kBatchAnswerTag, [&](QDataStream& s) { s << QString() << recordsets; });
}

QByteArray RecordsetLength(quint32 bytes) {
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_6_0);
    s << bytes;
    return out;
}

QByteArray Encode(const SettingRequest& request) {
    return encode(kSettingRequestTag, [&](QDataStream& s) { s << request.name << request.value; });
}

QByteArray Encode(const SettingAnswer& answer) {
    return encode(kSettingAnswerTag, [&](QDataStream& s) { s << answer.description << answer.value; });
}

std::optional<BatchRequest> DecodeBatchRequest(const QByteArray& body) {
    return decode<BatchRequest>(body, kBatchRequestTag, [](QDataStream& s, BatchRequest& r) {
        quint32 count = 0;
        s >> r.connectString >> count;
        if (s.status() != QDataStream::Ok || count > kMaxCommands) return false;
        for (quint32 i = 0; i < count && s.status() == QDataStream::Ok; ++i) {
            Command c;
            s >> c.name >> c.text;
            r.commands.push_back(std::move(c));
        }
        return true;
    });
}

std::optional<BatchAnswer> DecodeBatchAnswer(const QByteArray& body) {
    return decode<BatchAnswer>(body, kBatchAnswerTag, [](QDataStream& s, BatchAnswer& a) {
        quint32 count = 0;
        s >> a.description >> count;
        if (s.status() != QDataStream::Ok || count > kMaxCommands) return false;
        for (quint32 i = 0; i < count && s.status() == QDataStream::Ok; ++i) {
            QByteArray r;
            s >> r;
            a.recordsets.push_back(std::move(r));
        }
        return true;
    });
}

std::optional<SettingRequest> DecodeSettingRequest(const QByteArray& body) {
    return decode<SettingRequest>(body, kSettingRequestTag, [](QDataStream& s, SettingRequest& r) {
        s >> r.name >> r.value;
        return true;
    });
}

std::optional<SettingAnswer> DecodeSettingAnswer(const QByteArray& body) {
    return decode<SettingAnswer>(body, kSettingAnswerTag, [](QDataStream& s, SettingAnswer& a) {
        s >> a.description >> a.value;
        return true;
    });
}

bool SplitConnectString(const QString& connectString, ConnectParts& parts) {
    static const QString direct = QStringLiteral("(Direct)");
    parts = ConnectParts{};
    if (!connectString.startsWith(direct, Qt::CaseInsensitive)) return false;
    const qsizetype semicolon = connectString.indexOf(QLatin1Char(';'), direct.size());
    if (semicolon < 0) return false;
    const QString login = connectString.mid(direct.size(), semicolon - direct.size());
    parts.password = connectString.mid(semicolon + 1);
    const qsizetype colon = login.indexOf(QLatin1Char(':'));
    parts.user = colon < 0 ? login : login.left(colon);
    parts.database = colon < 0 ? QString() : login.mid(colon + 1);
    return true;
}

}  // namespace dataserver
