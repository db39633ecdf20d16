#pragma once
// The messages of the batch protocol between the remote data-server objects and
// kelvora-dataserver (described in tools/dataserver_batch.cpp). Both ends use these, so the
// two never disagree on a field.
#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace dataserver {

inline const char kBatchPath[] = "/batch";
inline const char kSettingPath[] = "/setting";
inline const char kContentType[] = "application/x-kelvora-batch";

struct Command {
    QString name;  // empty: an unnamed command
    QString text;
    bool operator==(const Command&) const = default;
};

struct BatchRequest {
    QString connectString;  // "(Direct)" user [":" database] ";" password
    std::vector<Command> commands;
};
// One recordset (saved result-set format) per command, in order; or the description of the
// failure and nothing else.
struct BatchAnswer {
    QString description;
    std::vector<QByteArray> recordsets;
};
struct SettingRequest {
    QString name;
    QString value;
};
struct SettingAnswer {
    QString description;
    QString value;
};

QByteArray Encode(const BatchRequest& request);
QByteArray Encode(const BatchAnswer& answer);
// A successful batch answer written piece by piece, so that a large one is never held whole:
// the head, then for each recordset its length and its bytes. Together they are the bytes
// Encode gives for an answer without a description.
QByteArray BatchAnswerHead(quint32 recordsets);
QByteArray RecordsetLength(quint32 bytes);
QByteArray Encode(const SettingRequest& request);
QByteArray Encode(const SettingAnswer& answer);
// Nothing for a body that is not a whole message of that kind.
std::optional<BatchRequest> DecodeBatchRequest(const QByteArray& body);
std::optional<BatchAnswer> DecodeBatchAnswer(const QByteArray& body);
std::optional<SettingRequest> DecodeSettingRequest(const QByteArray& body);
std::optional<SettingAnswer> DecodeSettingAnswer(const QByteArray& body);

// The parts of a connect string. False when it does not start with "(Direct)" or has no ";".
struct ConnectParts {
    QString user;
    QString database;  // after the user's ":"; empty when there is none
    QString password;
};
bool SplitConnectString(const QString& connectString, ConnectParts& parts);

}  // namespace dataserver
