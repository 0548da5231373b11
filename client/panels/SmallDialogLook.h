#pragma once
// The look the client's small skinned dialogs share: a white bold title on the skin's band,
// a prompt read from its left edge, the close button and the captioned push buttons.

#include <initializer_list>
#include <utility>

class CSkinButton;
class CTransparentStatic;

// buttons: each button with the language key of its caption.
void ApplySmallDialogLook(CTransparentStatic* title, CTransparentStatic* prompt, CSkinButton* close,
                          std::initializer_list<std::pair<CSkinButton*, const char*>> buttons);
