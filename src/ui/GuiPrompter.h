#pragma once
// Prompter that shows real dialogs, parented to the active window, with Chinese button texts.
#include "ui/Prompter.h"

#include <functional>

namespace pw {

class GuiPrompter : public Prompter {
public:
    // The caption of boxes shown without one (the program's name). Not the application's display name:
    // the platform would append that to every window's caption.
    static void setDefaultCaption(const QString& caption);
    // Where boxes shown without a caption take it from, asked each time (the factory's name, which the office
    // may change while the program runs); an empty answer falls back on the default caption.
    static void setCaptionSource(std::function<QString()> source);

    void message(const QString& text, const QString& caption = {}, Icon icon = Icon::Information) override;
    Button ask(const QString& text, const QString& caption, const QList<Button>& buttons, Icon icon = Icon::Question,
               Button defaultButton = Button::No) override;
    bool input(const QString& caption, const QString& prompt, QString& value) override;
    bool password(const QString& caption, const QString& prompt, QString& value) override;
    QString openFileName(const QString& caption, const QString& dir, const QString& filters,
                         QString* selectedFilter = nullptr) override;
    QString saveFileName(const QString& caption, const QString& dir, const QString& filters) override;
    bool chooseFont(QFont& font, const QString& caption = {}) override;
    std::unique_ptr<Progress> progress(const QString& caption) override;
};

}  // namespace pw
