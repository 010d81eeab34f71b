#pragma once

#include <string_view>

namespace corvane::spotify {

/// What the browser shows after the sign-in. It is sent whatever the redirect carried, and finds out by itself whether
/// the user approved. It names no place on the screen, since the desktop's panel may be at any edge, or missing, and
/// its font is the desktop's.
constexpr std::string_view result_page = R"html(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="color-scheme" content="light dark">
<title>Larkmoor</title>
<script>
try {
  if (!new URLSearchParams(location.search).has("code")) {
    document.documentElement.dataset.state = "denied";
  }
  history.replaceState(null, "", location.pathname);
} catch (ignored) {}
</script>
<style>
:root {
  --background: #f2f2f4;
  --panel: #ffffff;
  --border: rgba(0, 0, 0, 0.07);
  --shadow: 0 1px 2px rgba(0, 0, 0, 0.06), 0 10px 32px rgba(0, 0, 0, 0.10);
  --text: rgba(0, 0, 0, 0.86);
  --secondary: rgba(60, 60, 67, 0.62);
  --tertiary: rgba(60, 60, 67, 0.42);
  --badge: rgba(0, 0, 0, 0.78);
  --on-badge: #ffffff;
}
@media (prefers-color-scheme: dark) {
  :root {
    --background: #1e1e21;
    --panel: rgba(255, 255, 255, 0.06);
    --border: rgba(255, 255, 255, 0.10);
    --shadow: 0 10px 32px rgba(0, 0, 0, 0.36);
    --text: rgba(255, 255, 255, 0.92);
    --secondary: rgba(235, 235, 245, 0.62);
    --tertiary: rgba(235, 235, 245, 0.42);
    --badge: rgba(255, 255, 255, 0.92);
    --on-badge: #1a1a1c;
  }
}
* { box-sizing: border-box; margin: 0; }
body {
  display: flex; align-items: center; justify-content: center; min-height: 100vh; padding: 24px;
  background: var(--background); color: var(--text);
  font-family: system-ui, sans-serif;
}
main {
  width: 100%; max-width: 380px; padding: 34px 30px 30px; text-align: center;
  background: var(--panel); border: 0.5px solid var(--border); border-radius: 14px; box-shadow: var(--shadow);
}
.badge {
  display: flex; align-items: center; justify-content: center; width: 46px; height: 46px; margin: 0 auto 16px;
  background: var(--badge); color: var(--on-badge); border-radius: 12px; box-shadow: 0 2px 3px rgba(0, 0, 0, 0.18);
}
.eyebrow {
  margin-bottom: 8px; color: var(--tertiary);
  font-size: 11px; font-weight: 600; letter-spacing: 0.09em; text-transform: uppercase;
}
h1 { margin-bottom: 10px; font-size: 19px; font-weight: 600; letter-spacing: -0.012em; }
.message { max-width: 292px; margin: 0 auto 18px; color: var(--secondary); font-size: 13.5px; line-height: 1.5; }
.caption { color: var(--tertiary); font-size: 11.5px; }
.denied, [data-state="denied"] .approved { display: none; }
[data-state="denied"] .denied { display: block; }
[data-state="denied"] path { opacity: 0.4; }
</style>
</head>
<body>
<main>
  <div class="badge">
    <svg width="26" height="26" viewBox="0 0 18 18" aria-hidden="true">
      <path d="M 1.65 9 C 4.2 6.60 6.45 6.60 9 9 C 11.55 11.40 13.8 11.40 16.35 9"
            fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round"/>
    </svg>
  </div>
  <p class="eyebrow">Larkmoor</p>
  <div class="approved">
    <h1>Spotify sign-in complete</h1>
    <p class="message">You can close this tab. Larkmoor on this computer takes it from here.</p>
    <p class="caption">Larkmoor never sees your Spotify password</p>
  </div>
  <div class="denied">
    <h1>Sign-in didn&#8217;t finish</h1>
    <p class="message">Spotify didn&#8217;t hand Larkmoor an authorization. You can close this tab and start again from Larkmoor on this computer.</p>
    <p class="caption">Nothing was shared with Larkmoor</p>
  </div>
</main>
</body>
</html>
)html";

} // namespace corvane::spotify
