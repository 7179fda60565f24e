#pragma once

#include <QString>

class QToolButton;
class QWidget;

// The way back of a full page: an arrow key for the left end of its title bar, and Esc, which presses the key
// while the key is shown in the active window (a disabled or hidden key does nothing). The page connects the key's
// `clicked` to its leaving. The key's tooltip and accessible name read `label`, the interface's "back" text.
QToolButton *pageBackKey(QWidget *parent, const QString &name, const QString &label);
// Names the key again, when the page's language is known or changes.
void setPageBackKeyLabel(QToolButton *key, const QString &label);
