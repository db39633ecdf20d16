#pragma once
// Text conversions that prepare a script and the lines a script run writes into it. Texts use
// CR LF line ends.
#include <QDateTime>
#include <QString>

// Semicolons become "--*--" separator lines, and so do lines that start with "/"; PL/SQL blocks
// (from "begin", or an earlier "declare", to their matching "end;") keep their semicolons. A
// block without its "end;" leaves the rest of the text as it was. "?" becomes "¿", so the
// data-access layer does not take it for a parameter marker.
QString ConvertSemicolonsToSeparators(const QString& text);
// Whether a conversion added anything: compared without line breaks and trimmed.
bool SameScriptText(const QString& a, const QString& b);
// Every CR LF becomes ";" CR LF.
QString AddSemicolons(const QString& text);
// Drops every "--Run #" with the rest of its line and its line break. cursor, when given,
// follows the text that stays.
QString RemoveRunComments(const QString& text, int* cursor = nullptr);
// "--Run #" + counter + " @" + server + " " + when + " - " + message on one line, with its CR LF.
QString RunComment(int runCounter, const QString& server, const QDateTime& when, const QString& message);
// The same with when already written as RunCommentTime writes it.
QString RunComment(int runCounter, const QString& server, const QString& when, const QString& message);
QString RunCommentTime(const QDateTime& when);
// What RunComment writes before the message, made once for the lines that share it.
QString RunCommentHead(int runCounter, const QString& server, const QString& when);
QString RunCommentFromHead(const QString& head, const QString& message);
