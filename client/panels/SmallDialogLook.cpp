/*
 * Applies the shared skin to a small dialog's title, prompt, close button and push buttons. Every
 * push button gets the same four skin bitmaps and the UI font, and draws a caption it loads from
 * the language table by its key.
 */
#include "client/panels/SmallDialogLook.h"

#include <QString>

#include "common/LangText.h"
#include "common/ui/SkinButton.h"
#include "common/ui/TransparentStatic.h"
#include "common/ui/UiFont.h"

void ApplySmallDialogLook(CTransparentStatic* title, CTransparentStatic* prompt, CSkinButton* close,
                          std::initializer_list<std::pair<CSkinButton*, const char*>> buttons)
{
    title->SetBoldFont();
    title->SetLeftAlign();
    title->SetTextColor(0xFFFFFF);
    prompt->SetLeftAlign();
    close->SetBitmaps(120, 122, 121, 120);
    close->setFont(g_fontUI);
    for (const auto& [button, key] : buttons) {
        button->SetBitmaps(119, 116, 118, 117);
        button->setText(QString::fromStdString(LoadLangString(key)));
        button->SetDrawCaption(true);
        button->setFont(g_fontUI);
    }
}
