import "../styles/main.css";
import { bootstrapFrontEnd } from "./bootstrap";

// The start-up benchmark reads these marks and the browser's first-contentful-paint entry.
performance.mark("talvo:script-start");
void bootstrapFrontEnd().then(() => performance.mark("talvo:bootstrapped"));
