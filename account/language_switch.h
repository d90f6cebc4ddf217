#pragma once
// A change of language reaches every open window at once: the menu texts are loaded
// again, then each window shown now that implements TLocalised fills its texts anew.
// The options window does it when it closes after the language was changed, so no
// window keeps words of the old language and no restart is needed.

class TLocalised {
 public:
  virtual ~TLocalised() = default;
  // Called on a window that is shown, after the texts of the new language are loaded.
  virtual void Update_Texts() = 0;
};

// Reloads the texts (TText_Datas::Init) and refills every shown TLocalised.
void Switch_Language_Texts();
