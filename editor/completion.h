#pragma once
// Code completion: what may go at the caret of a statement. Reads the statement around the
// caret (its FROM and JOIN clauses, aliases, subqueries, WITH names), the dictionary snapshot
// of the connection, the abbreviations and macros and the keywords. Pure logic: the editors'
// list, kelvora-sql complete and the tests all come through Complete().
#include "dictionary/completion_dictionary.h"
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace db {
class Dialect;
}

enum class CandidateKind { Keyword, Table, View, Synonym, Sequence, Column, Package, Procedure, Function, Owner, Alias, Abbreviation, Macro, Type };
// "keyword", "table", ... as kelvora-sql complete prints it.
QString CandidateKindName(CandidateKind kind);

struct Candidate {
    CandidateKind kind = CandidateKind::Keyword;
    QString text;    // inserted in place of the word at the caret; quoted where the engine needs it
    QString detail;  // a column's type, a routine's parameters, an object's owner
};
// The name a list shows for a candidate: its text without the owner ("hr.employees": "employees").
QString CandidateLabel(const Candidate& candidate);

struct CompletionRequest {
    QString text;    // the editor's whole text
    int offset = 0;  // the caret, in characters of text
    // The connection's dictionary; null: none (not connected, or not read yet).
    const CompletionDictionary* dictionary = nullptr;
    // Quoting and case of names; null: names quoted with '"' when not plain identifiers.
    const db::Dialect* dialect = nullptr;
    QStringList abbreviations;  // their keys
    QStringList macros;         // their names
};

// An object whose columns or members completion needed and the dictionary has not loaded yet.
struct WantedObject {
    QString owner;  // empty: as the dictionary resolves an unqualified name
    QString name;
    bool operator==(const WantedObject&) const = default;
};

struct CompletionResult {
    // The word being completed is text[replaceFrom, offset): a candidate replaces it.
    int replaceFrom = 0;
    QString prefix;
    std::vector<Candidate> candidates;  // best first
    // Non-empty when a better answer needs these loaded; ask again once they are.
    std::vector<WantedObject> wanted;
};

CompletionResult Complete(const CompletionRequest& request);
