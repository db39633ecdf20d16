// The saved result-set reader. A file it accepts saves to bytes that open to the same rows and
// save again to the same bytes. Inputs that are not such a file are read as a data server's
// answer first, so that text seeds reach the writer and the reader with every kind of column.
#include "db/recordset.h"
#include "db/remote_http.h"
#include "db/rst_file.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/recordset_compare.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    std::shared_ptr<db::Recordset> rs;
    if (bytes.startsWith("KVRSTDAT")) {
        QString error;
        rs = db::ReadRecordset(bytes, &error);
        if (!rs) {
            FUZZ_CHECK(!error.isEmpty());
            return 0;
        }
    } else {
        rs = ParseHttpAnswer(QString::fromUtf8(bytes));
    }

    const QByteArray saved = SavedBytes(*rs);
    FUZZ_CHECK(!saved.isEmpty());
    QString error;
    const std::unique_ptr<db::Recordset> opened = db::ReadRecordset(saved, &error);
    FUZZ_CHECK(opened);
    FUZZ_CHECK(SameRecordsets(*rs, *opened));
    FUZZ_CHECK(SavedBytes(*opened) == saved);
    return 0;
}
