#include "editor/completion.h"

QString CandidateKindName(CandidateKind kind) {
    switch (kind) {
    case CandidateKind::Keyword: return QStringLiteral("keyword");
    case CandidateKind::Table: return QStringLiteral("table");
    case CandidateKind::View: return QStringLiteral("view");
    case CandidateKind::Synonym: return QStringLiteral("synonym");
    case CandidateKind::Sequence: return QStringLiteral("sequence");
    case CandidateKind::Column: return QStringLiteral("column");
    case CandidateKind::Package: return QStringLiteral("package");
    case CandidateKind::Procedure: return QStringLiteral("procedure");
    case CandidateKind::Function: return QStringLiteral("function");
    case CandidateKind::Owner: return QStringLiteral("owner");
    case CandidateKind::Alias: return QStringLiteral("alias");
    case CandidateKind::Abbreviation: return QStringLiteral("abbreviation");
    case CandidateKind::Macro: return QStringLiteral("macro");
    }
    return {};
}

// Placeholder until the statement reader lands: the word at the caret and nothing to offer.
CompletionResult Complete(const CompletionRequest& request) {
    CompletionResult result;
    int from = qBound(0, request.offset, int(request.text.size()));
    result.replaceFrom = from;
    while (result.replaceFrom > 0 &&
           (request.text[result.replaceFrom - 1].isLetterOrNumber() || request.text[result.replaceFrom - 1] == u'_'))
        --result.replaceFrom;
    result.prefix = request.text.mid(result.replaceFrom, from - result.replaceFrom);
    return result;
}
