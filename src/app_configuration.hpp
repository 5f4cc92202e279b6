#pragma once
// The program's compiled-in configuration: its names, window `main` and the page's policy.
#include <string>

namespace talvo {

struct WindowConfiguration {
  std::string label = "main";
  std::string title = "Talvo";
  int width = 960;
  int height = 640;
  int min_width = 640;
  int min_height = 480;
  bool resizable = true;
  // What the view shows until the page has drawn: the page's own background in the theme
  // it will start with (the stylesheet's --color-background-app of each theme).
  std::string light_background = "#eee9e1";  // aube
  std::string dark_background = "#101620";   // nuit
};

struct AppConfiguration {
  std::string product_name = "Talvo";
  std::string identifier = "os.orvane.talvo";
  WindowConfiguration window;
  // Directives for every HTML response; `script-src` is added when serving.
  std::string content_security_policy =
      "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; font-src 'self' data:; "
      "connect-src 'none'";
};

}  // namespace talvo
