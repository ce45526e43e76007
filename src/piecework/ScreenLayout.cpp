/*
 * Builds a screen's frame from the outside in: the tab control fills the screen, pages go into it,
 * and a bar heads each page, each step taking the widget the step before returned.
 */
#include "piecework/ScreenLayout.h"

#include <QHBoxLayout>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

namespace pw {

QTabWidget* AddTabControl(QWidget* screen)
{
    auto* outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* tabs = new QTabWidget(screen);
    tabs->setObjectName(QStringLiteral("PageControl1"));
    outer->addWidget(tabs);
    return tabs;
}

QWidget* AddTabPage(QTabWidget* tabs, const char* name, const QString& caption)
{
    auto* page = new QWidget(tabs);
    page->setObjectName(QString::fromLatin1(name));
    tabs->addTab(page, caption);
    return page;
}

// The page must have no layout yet, since this one installs itself. Both out-pointers are written
// unconditionally, so neither may be null.
QVBoxLayout* PageWithBar(QWidget* page, const char* barName, QWidget** bar, QHBoxLayout** barRow)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(3);
    *bar = new QWidget(page);
    (*bar)->setObjectName(QString::fromLatin1(barName));
    *barRow = new QHBoxLayout(*bar);
    (*barRow)->setContentsMargins(4, 2, 4, 2);
    (*barRow)->setSpacing(6);
    layout->addWidget(*bar);
    return layout;
}

}  // namespace pw
