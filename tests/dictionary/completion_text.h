#pragma once
// A completion snapshot's contents as texts, for comparing in tests.
#include "dictionary/completion_dictionary.h"
#include <QStringList>

// "name type" of each column of an object, or "(not loaded)".
inline QStringList CompletionColumns(const CompletionDictionary& d, const QString& owner, const QString& name) {
    const std::vector<DictColumn>* columns = d.columnsOf(owner, name);
    if (!columns) return {QStringLiteral("(not loaded)")};
    QStringList out;
    for (const DictColumn& c : *columns) out << c.name + u' ' + c.type;
    return out;
}

// "KIND name(parameters)[ returns]" of each member, or "(not loaded)".
inline QStringList CompletionMembers(const CompletionDictionary& d, const QString& owner, const QString& name) {
    const std::vector<DictMember>* members = d.membersOf(owner, name);
    if (!members) return {QStringLiteral("(not loaded)")};
    QStringList out;
    for (const DictMember& m : *members)
        out << m.kind + u' ' + m.name + m.parameters + (m.returns.isEmpty() ? QString() : u' ' + m.returns);
    return out;
}

// "TYPE owner.name[ -> target]" of every object, sorted.
inline QStringList CompletionObjects(const CompletionDictionary& d) {
    QStringList out;
    for (const DictObject& o : d.objects())
        out << o.type + u' ' + o.owner + u'.' + o.name +
                   (o.targetName.isEmpty() ? QString() : QStringLiteral(" -> ") + o.targetOwner + u'.' + o.targetName);
    out.sort();
    return out;
}
