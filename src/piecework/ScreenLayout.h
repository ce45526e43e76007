#pragma once
// The frame the piece-work screens share: a tab control filling the screen, and on each page a bar of
// controls above what the page shows.
#include <QString>

class QHBoxLayout;
class QTabWidget;
class QVBoxLayout;
class QWidget;

namespace pw {

// The screen's tab control ("PageControl1"), filling it.
QTabWidget* AddTabControl(QWidget* screen);

// A page of the tab control, named and captioned.
QWidget* AddTabPage(QTabWidget* tabs, const char* name, const QString& caption);

// The page's column, with the bar of controls (named) at its top: the bar's row is in *barRow.
QVBoxLayout* PageWithBar(QWidget* page, const char* barName, QWidget** bar, QHBoxLayout** barRow);

}  // namespace pw
