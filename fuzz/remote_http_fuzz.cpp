// The web-script data server's answer: the HTTP response as it arrives in pieces, its head
// dropped, its body framed by length or chunks and read as a recordset while it grows. The
// text never passes its bound, the framing and the recordset built piece by piece (the records
// read kept in the text or dropped from it) are the ones the whole response gives.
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
        FUZZ_CHECK(reader.chars() <= maxChars);
        FUZZ_CHECK(reader.bodyStart() <= reader.bytes().size());
        if (reader.bodyStart() >= 0) builder.feed(QByteArrayView(reader.bytes()).sliced(reader.bodyStart()));
    }
    const bool cut = reader.cut();
    const QByteArray body = reader.takeBytes();
    // What is kept is the UTF-8 of the text, and the bound counts the text's characters.
    const QString text = QString::fromUtf8(body);
    FUZZ_CHECK(text.toUtf8() == body);
    FUZZ_CHECK(text.size() <= maxChars);
    const std::shared_ptr<db::Recordset> streamed = builder.finish(body, cut);
    const std::shared_ptr<db::Recordset> whole = ParseHttpAnswer(body, cut);
    FUZZ_CHECK(SameRecordsets(*streamed, *whole));
    // As the query reads: the records read dropped from the text as they are, the same recordset.
    if (!keepHeaders) {
        HttpResponseReader dropping(false, maxChars);
        HttpAnswerBuilder built;
        for (qsizetype at = 0; at < response.size() && !dropping.full(); at += step) {
            dropping.add(QByteArrayView(response).sliced(at, qMin(step, response.size() - at)));
            if (dropping.bodyStart() >= 0) {
                built.feed(QByteArrayView(dropping.bytes()).sliced(dropping.bodyStart()));
                dropping.dropBody(built.release());
            }
        }
        const bool droppedCut = dropping.cut();
        FUZZ_CHECK(droppedCut == cut);
        FUZZ_CHECK(SameRecordsets(*built.finish(dropping.takeBytes(), droppedCut), *whole));
    }

    // The same bytes in one piece: the same text when no NUL byte ends a piece early.
    if (!response.contains('\0')) {
        HttpResponseReader once(keepHeaders, maxChars);
        once.add(response);
        FUZZ_CHECK(once.cut() == cut);
        FUZZ_CHECK(once.takeBytes() == body);
    }
    // Framing alone, NUL bytes and all: pieces or one, the same head, body and verdict.
    HttpFraming pieces;
    HttpFraming one;
    QByteArray head1, body1, head2, body2;
    for (qsizetype at = 0; at < response.size(); at += step)
        pieces.add(QByteArrayView(response).sliced(at, qMin(step, response.size() - at)), &head1, &body1);
    one.add(response, &head2, &body2);
    FUZZ_CHECK(pieces.complete() == one.complete());
    pieces.finish(&body1);
    one.finish(&body2);
    FUZZ_CHECK(head1 == head2 && body1 == body2);
    FUZZ_CHECK(pieces.status() == one.status() && pieces.malformed() == one.malformed() &&
               pieces.shortOfItsLength() == one.shortOfItsLength());

    EscapeHttpStatement(QString::fromUtf8(response));
    HostOf(QString::fromUtf8(response));
    return 0;
}
