import type { ChildProcess } from "node:child_process";
import type { WebDriver } from "selenium-webdriver";

export interface Session {
  driver: WebDriver;
  driverProcess: ChildProcess;
  /** What the driver wrote on its error output so far. */
  errors(): string;
  /** Ends the session and the driver. */
  stop(): Promise<void>;
}

export function startSession(env: NodeJS.ProcessEnv, launcher: string): Promise<Session>;
