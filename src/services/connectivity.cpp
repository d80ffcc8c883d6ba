// Connectivity test, the system message and the privacy-policy link.
#include "flow/GameController.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/device/device.h"
#include "platform/device/settings.h"
#include "platform/ui/ui.h"

// Without a device service the game counts as offline. The restart button is enabled whatever the
// result, but never while the tutorial flag is set.
void GameController::TestInternet() {
  const eng::Device* d = scene().service<eng::Device>();
  isConnected = d && d->reachability() != eng::Reachability::NotReachable;
  if (!tutorial) {
    if (eng::GameObject* r = b_mini_restart.get())
      if (auto* b = r->getComponent<eng::Button>()) b->interactable = true;
  }
}

// The last message's fade left image and label at zero alpha, so both colours are set opaque again
// before the popup is shown. ownStep may be empty; it runs at once, with the message already up,
// not when it closes.
void GameController::ShowSystemMessage(const std::string& russianText, const std::string& otherText,
                                       const std::function<void()>& ownStep) {
  eng::GameObject* popup = systemMesage.get();
  if (popup)
    if (auto* img = popup->getComponent<eng::Image>())
      img->color = eng::Color::rgba8(255, 255, 255, 255);
  eng::Text* label = systemNesageLabel.get();
  if (label) label->color = eng::Color::rgba8(241, 255, 0, 255);
  if (popup) popup->setActive(true);
  if (label) label->text = russian() ? russianText : otherText;
  if (ownStep) ownStep();
  // The fade starts at 2 s and takes 1 s, so the popup is switched off at 3 s, just as it turns
  // fully transparent.
  invoke("CloseInternetMesage", 2);
  invoke("SystemMesageClose", 3);
}

void GameController::CloseInternetMesage() {
  if (eng::GameObject* popup = systemMesage.get())
    if (auto* img = popup->getComponent<eng::Image>()) img->fadeAlpha(0, 1.0f);
  if (eng::Text* label = systemNesageLabel.get()) label->fadeAlpha(0, 1.0f);
}

void GameController::SystemMesageClose() {
  if (eng::GameObject* popup = systemMesage.get()) popup->setActive(false);
}

void GameController::PrivacyPolicy() {
  eng::Device* d = scene().service<eng::Device>();
  // The URL is checked before the device, so a bad URL is logged as the cause even when there is
  // no device either.
  if (!eng::isValidPrivacyUrl(privacyPolicyUrl)) {
    // The settings loader already said why; the link just does nothing.
    eng::devlog::write("PrivacyPolicy: no valid privacy-policy URL; nothing opened");
    return;
  }
  if (!d) {
    eng::devlog::write("PrivacyPolicy: no device to open the link");
    return;
  }
  // The device opens only http(s) and never goes through a shell.
  d->openUrl(privacyPolicyUrl);
}
