#include "shell/rescue.h"

#include "shell/console.h"

static ZOrUvaz* rescued_view = nullptr;

static void rescue_on_hangup() {}

void rescue_attach(ZOrUvaz* view) {
  rescued_view = view;
  set_hangup_hook(view ? rescue_on_hangup : nullptr);
}
