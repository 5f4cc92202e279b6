import "./styles/main.css";
import { bootstrapFrontEnd } from "./shell/bootstrap";

performance.mark("talvo:script-start");

bootstrapFrontEnd();

// The start-up benchmark reads this mark once the first frame is on screen.
requestAnimationFrame(() => {
  requestAnimationFrame(() => performance.mark("talvo:first-paint"));
});
