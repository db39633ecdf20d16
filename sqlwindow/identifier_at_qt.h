#pragma once
// The identifier in whichever control has the focus: the word at the cursor of an editor, a
// text box's selection or text, a result grid's current cell (with the object its row names),
// or another control's text.
#include "dictionary/object_identity.h"
#include <QString>

class QWidget;

struct ControlIdentifier {
    QString text;
    OraObjInfo object;  // from a grid row that names an object; Nom empty otherwise
};

// Nothing for no control. A widget inside a grid or an editor counts as that grid or editor.
ControlIdentifier IdentifierAt(QWidget* control);
