// The batch protocol's messages as the data server and the remote connections receive them.
// A body that decodes encodes to one that decodes to the same message, and the recordsets of
// an answer open as saved result sets.
#include "db/data_server_protocol.h"
#include "db/rst_file.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/recordset_compare.h"

using namespace dataserver;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));

    if (const std::optional<BatchRequest> r = DecodeBatchRequest(body)) {
        const std::optional<BatchRequest> again = DecodeBatchRequest(Encode(*r));
        FUZZ_CHECK(again && again->connectString == r->connectString && again->commands == r->commands);
        ConnectParts parts;
        if (SplitConnectString(r->connectString, parts))
            FUZZ_CHECK(r->connectString.endsWith(QLatin1Char(';') + parts.password));
    }
    if (const std::optional<BatchAnswer> a = DecodeBatchAnswer(body)) {
        const std::optional<BatchAnswer> again = DecodeBatchAnswer(Encode(*a));
        FUZZ_CHECK(again && again->description == a->description && again->recordsets == a->recordsets);
        for (const QByteArray& saved : a->recordsets) {
            if (const std::unique_ptr<db::Recordset> rs = db::ReadRecordset(saved)) {
                const std::unique_ptr<db::Recordset> reopened = db::ReadRecordset(SavedBytes(*rs));
                FUZZ_CHECK(reopened && SameRecordsets(*rs, *reopened));
            }
        }
    }
    if (const std::optional<SettingRequest> r = DecodeSettingRequest(body)) {
        const std::optional<SettingRequest> again = DecodeSettingRequest(Encode(*r));
        FUZZ_CHECK(again && again->name == r->name && again->value == r->value);
    }
    if (const std::optional<SettingAnswer> a = DecodeSettingAnswer(body)) {
        const std::optional<SettingAnswer> again = DecodeSettingAnswer(Encode(*a));
        FUZZ_CHECK(again && again->description == a->description && again->value == a->value);
    }
    return 0;
}
