// Each test file's worker gets a display and a session bus of its own before its tests start.
import { afterAll } from "vitest";
import { startDesktop } from "../desktop.mjs";

const desktop = await startDesktop();
Object.assign(process.env, desktop.env);
afterAll(() => desktop.stop());
