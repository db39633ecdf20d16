// The web-script data server's answer: the HTTP response as it arrives in pieces, its headers
// dropped, the body read as a recordset while it grows. The text never passes its bound, and
// the recordset built piece by piece is the one the whole body gives.
#include "db/remote_http.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/recordset_compare.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const bool keepHeaders = in.byte() == 'H';
    const int bound = in.byte();
    const qsizetype maxChars = bound == 0 ? kHttpAnswerMaxChars : bound * 8;
    const qsizetype step = 1 + in.byte();
    const QByteArray response = in.rest();

    HttpResponseReader reader(keepHeaders, maxChars);
    HttpAnswerBuilder builder;
    for (qsizetype at = 0; at < response.size() && !reader.full(); at += step) {
        reader.add(QByteArrayView(response).sliced(at, qMin(step, response.size() - at)));
        FUZZ_CHECK(reader.text().size() <= maxChars);
        FUZZ_CHECK(reader.bodyStart() <= reader.text().size());
        if (reader.bodyStart() >= 0) builder.feed(QStringView(reader.text()).mid(reader.bodyStart()));
    }
    const bool cut = reader.cut();
    const QString body = reader.take();
    const std::shared_ptr<db::Recordset> streamed = builder.finish(body, cut);
    const std::shared_ptr<db::Recordset> whole = ParseHttpAnswer(body, cut);
    FUZZ_CHECK(SameRecordsets(*streamed, *whole));

    // The same bytes in one piece: the same text when no NUL byte ends a piece early.
    if (!response.contains('\0')) {
        HttpResponseReader once(keepHeaders, maxChars);
        once.add(response);
        FUZZ_CHECK(once.cut() == cut);
        FUZZ_CHECK(once.take() == body);
    }
    EscapeHttpStatement(QString::fromUtf8(response));
    HostOf(QString::fromUtf8(response));
    return 0;
}
