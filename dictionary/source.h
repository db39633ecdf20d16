#pragma once
// Stored text of database objects: PL/SQL source, view and trigger text, generated DDL of
// synonyms and sequences, the "Get Source" and "Code CREATE" scripts, and dropping an object.
// Every query runs on the current connection through the single-statement helpers; names put
// into the queries are quoted with DoubleSingleQuotes. Texts come back with CR LF line ends.
#include "dictionary/object_identity.h"
#include <QString>

struct StoredText {
    bool found = false;
    QString text;
};

// Source of a stored object, view or trigger; no messages. On connections that are not
// SQLite-like the owner is put in front of the name when the stored text lacks it. Raises
// "Source text is not available on <engine>." on the other ODBC engines.
StoredText ReadStoredText(const QString& name, const QString& type, const QString& owner);
// ReadStoredText with the hourglass; not found: the "No source text found for:" box, and the
// box's text as the result's text. The other ODBC engines get the "not available" box instead.
StoredText LoadTextFrom(const QString& name, const QString& type, const QString& owner);
// found is false only when the query failed; no row gives found with an empty text.
StoredText ViewText(const QString& owner, const QString& name);
StoredText TriggerText(const QString& owner, const QString& name);
// Empty when not found.
QString SynonymDDL(const QString& owner, const QString& name);
QString SequenceDDL(qint32 objectNumber, const QString& owner, const QString& name);
// The text a source window opens with: DROP + "--*--" + CREATE for sequences and synonyms.
StoredText GetSource(const OraObjInfo& info, bool quiet);
// "Code CREATE": GetSource with "CREATE OR REPLACE" in front; a table's DDL comes from the
// table window (Navigator::tableCreateDDL).
StoredText GetCreateDDL(const OraObjInfo& info);
// "Drop " + title after the question; refused with "Drop not enabled." when the option is off.
bool DropObject(const QString& title);
bool DropObjectAndReport(const QString& title);
