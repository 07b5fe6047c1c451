// Private to the platform layer: the receiver of the desktop's URL handlers.
#pragma once
#include <QObject>
#include <QUrl>

#include <functional>

class TurlReceiver : public QObject {
  Q_OBJECT
public:
  std::function<void(const QUrl&)> onUrl;
public slots:
  void openUrl(const QUrl& url) {
    if (onUrl) onUrl(url);
  }
};
