#pragma once
// A package spec written from the text of its body: the header and the headers of
// its procedures and functions, each ended with ";", then "END;". A line filter, not a parser.
#include <QString>

QString SpecFromBody(const QString& body);
