/*
 * Shows a modal QMessageBox with button captions from the language texts and turns the pressed
 * button back into a numeric id. When a test answer is set, it replaces the box completely. Every
 * box is kept in g_box until the next Show replaces it.
 */
#include "tools/upgrade/CdMessageBox.h"

#include <memory>

#include <QMessageBox>
#include <QPushButton>

#include "common/LangText.h"

namespace {
CdMessageBox::Answer g_answer;
std::unique_ptr<QMessageBox> g_box;  // the one box; a new one replaces it
}  // namespace

void CdMessageBox::SetAnswer(Answer answer)
{
    g_answer = std::move(answer);
}

int CdMessageBox::Show(QWidget* parent, const std::string& text, const std::string& caption, int type)
{
    if (g_answer)
        return g_answer(text, caption);
    // The earlier box is destroyed before the new one is made, so at most one exists at a time.
    g_box.reset();
    g_box = std::make_unique<QMessageBox>(QMessageBox::NoIcon, QString::fromStdString(caption),
                                          QString::fromStdString(text), QMessageBox::NoButton, parent);
    struct Button {
        int id;
        const char* key;
        QMessageBox::ButtonRole role;
    };
    std::vector<Button> buttons;
    // Any type other than OKCancel or YesNo gets a single OK button.
    if (type == OKCancel)
        buttons = {{1, "IDS_POPOK", QMessageBox::AcceptRole}, {2, "IDS_POPCANCEL", QMessageBox::RejectRole}};
    else if (type == YesNo)
        buttons = {{6, "IDS_POPYES", QMessageBox::YesRole}, {7, "IDS_POPNO", QMessageBox::NoRole}};
    else
        buttons = {{1, "IDS_POPOK", QMessageBox::AcceptRole}};
    std::vector<std::pair<QAbstractButton*, int>> ids;
    for (const Button& b : buttons)
        ids.emplace_back(g_box->addButton(QString::fromStdString(LoadLangString(b.key)), b.role), b.id);
    g_box->exec();
    for (const auto& [button, id] : ids)
        if (g_box->clickedButton() == button)
            return id;
    // If none of the buttons was clicked, the negative choice is returned: 7 for YesNo, 2 for
    // OKCancel and 1 otherwise.
    return type == YesNo ? 7 : (type == OKCancel ? 2 : 1);
}
