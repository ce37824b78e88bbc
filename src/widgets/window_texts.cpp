/*
 * Returns English or Korean texts for the main window and the date strip. Korean is chosen only
 * when the default QLocale's language is Korean. The locale is read on every call, so a change of
 * default locale takes effect on the next call.
 */
#include "widgets/window_texts.h"

#include <QLocale>

namespace {
// Goes through languageCode so the rule for choosing a language lives in one place.
bool ko() { return WindowTexts::languageCode() == QLatin1String("ko"); }
// Both texts are byte literals, read as UTF-8.
QString pick(const char* en, const char* koText) {
  return ko() ? QString::fromUtf8(koText) : QString::fromUtf8(en);
}
}  // namespace

QString WindowTexts::languageCode() {
  // Any language other than Korean falls back to English.
  return QLocale().language() == QLocale::Korean ? QStringLiteral("ko") : QStringLiteral("en");
}

QString WindowTexts::today() { return pick("Today", "오늘"); }
QString WindowTexts::memosTab() { return pick("Memos", "메모"); }
QString WindowTexts::timeline() { return pick("Timeline", "타임라인"); }
QString WindowTexts::events() { return pick("Events", "일정"); }
QString WindowTexts::updateAvailable() { return pick("Update Available", "업데이트 가능"); }
// Built by concatenation because the version sits mid-sentence in both languages.
QString WindowTexts::versionAvailable(const QString& version) {
  return ko() ? QString::fromUtf8("새 버전 ") + version + QString::fromUtf8("이(가) 있습니다")
              : QStringLiteral("Version ") + version + QStringLiteral(" is available");
}
QString WindowTexts::skipThisVersion() { return pick("Skip This Version", "이 버전 건너뛰기"); }
QString WindowTexts::later() { return pick("Later", "나중에"); }
QString WindowTexts::installNow() { return pick("Install Now", "지금 설치"); }
QString WindowTexts::refresh() { return pick("Refresh", "새로고침"); }
QString WindowTexts::lightMode() { return pick("Light mode", "라이트 모드"); }
QString WindowTexts::darkMode() { return pick("Dark mode", "다크 모드"); }
QString WindowTexts::weekView() { return pick("Week view", "주간 보기"); }
QString WindowTexts::monthView() { return pick("Month view", "월간 보기"); }
QString WindowTexts::settings() { return pick("Settings", "설정"); }
QString WindowTexts::image() { return pick("Image", "이미지"); }
QString WindowTexts::video() { return pick("Video", "동영상"); }
QString WindowTexts::audio() { return pick("Audio", "오디오"); }
