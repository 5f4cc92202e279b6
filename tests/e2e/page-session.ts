// What the newer end-to-end files share: one program per test, closed after it, and reading
// from the page or waiting on it.
import type { WebDriver } from "selenium-webdriver";
import { afterEach } from "vitest";
import { type App, launch, type LaunchOptions } from "./harness";

/** Each test of the file may start one program; it is closed after the test. */
export function oneProgramPerTest(): (options?: LaunchOptions) => Promise<App> {
  let running: App | null = null;
  afterEach(async () => {
    await running?.close();
    running = null;
  });
  return async (options) => (running = await launch(options));
}

/** The value of a script expression in the page. */
export const read = <T>(driver: WebDriver, script: string) => driver.executeScript(`return ${script}`) as Promise<T>;

export { until } from "./harness";
