import "./styles/main.css";
import { invoke } from "./shell/bridge";

performance.mark("talvo:script-start");

const app = document.getElementById("app");
if (app) {
  const status = document.createElement("p");
  status.textContent = "Talvo";
  app.append(status);
  invoke<{ os: string; arch: string }>("get_app_info").then(
    (info) => {
      status.textContent = `Talvo — ${info.os} (${info.arch})`;
    },
    () => undefined,
  );
}

// The start-up benchmark reads this mark once the first frame is on screen.
requestAnimationFrame(() => {
  requestAnimationFrame(() => performance.mark("talvo:first-paint"));
});
