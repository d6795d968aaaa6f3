#pragma once
// The user profile on Qt: QSettings in the user's configuration folder
// (tivra/tivra.conf), each section a settings group ("Tivra"). Integers are
// read the way the profile always read them: a missing key gives the
// fallback, a value that is not a number gives 0.

#include <QSettings>
#include <QString>
#include <memory>

#include "engine/host.h"

namespace tivra {

class QtProfile : public Profile {
 public:
  // The user's own settings.
  QtProfile();
  // Settings kept in the INI file `path` (tests, portable use).
  explicit QtProfile(const QString& path);

  int GetProfileInt(std::string_view section, std::string_view key, int fallback) override;
  void WriteProfileString(std::string_view section, std::string_view key,
                          std::string_view value) override;
  std::string GetProfileString(std::string_view section, std::string_view key,
                               std::string_view fallback) override;

  QSettings& Settings() { return *settings_; }

 private:
  std::unique_ptr<QSettings> settings_;
};

}  // namespace tivra
