/*
 * Serves profile reads and writes from one QSettings object, fixed at construction as either the
 * user's native store or an INI file. Reads and writes build the same "section/key" name, so a
 * written value is found again. Integers are fetched as text and parsed here.
 */
#include "app/qt_profile.h"

namespace tivra {

namespace {

QString Key(std::string_view section, std::string_view key) {
  return QString::fromUtf8(section.data(), static_cast<qsizetype>(section.size())) + '/' +
         QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

// Leading optional sign and digits, as the profile reader took them; 0 if none.
int LeadingInt(const QString& text) {
  const QString t = text.trimmed();
  qsizetype i = 0;
  bool minus = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) {
    minus = t[i] == '-';
    ++i;
  }
  long long value = 0;
  // isDigit also accepts digits of other scripts; the limit of 128 keeps to ASCII, where
  // subtracting '0' gives the digit's value.
  for (; i < t.size() && t[i].isDigit() && t[i].unicode() < 128; ++i) {
    value = value * 10 + (t[i].unicode() - '0');
    // Stops long numbers from overflowing, yet leaves room for -2147483648; a positive value is
    // cut to 2147483647 below.
    if (value > 2147483648LL) value = 2147483648LL;
  }
  if (minus) value = -value;
  if (value > 2147483647LL) value = 2147483647LL;
  return static_cast<int>(value);
}

}  // namespace

QtProfile::QtProfile()
    : settings_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, "tivra",
                                            "tivra")) {}

QtProfile::QtProfile(const QString& path)
    : settings_(std::make_unique<QSettings>(path, QSettings::IniFormat)) {}

int QtProfile::GetProfileInt(std::string_view section, std::string_view key, int fallback) {
  const QVariant value = settings_->value(Key(section, key));
  // A stored empty value is valid, so it parses to 0 instead of giving the fallback.
  if (!value.isValid()) return fallback;
  return LeadingInt(value.toString());
}

std::string QtProfile::GetProfileString(std::string_view section, std::string_view key,
                                        std::string_view fallback) {
  const QVariant value = settings_->value(Key(section, key));
  if (!value.isValid()) return std::string(fallback);
  return value.toString().toStdString();
}

void QtProfile::WriteProfileString(std::string_view section, std::string_view key,
                                   std::string_view value) {
  settings_->setValue(Key(section, key),
                      QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
  settings_->sync();
}

}  // namespace tivra
