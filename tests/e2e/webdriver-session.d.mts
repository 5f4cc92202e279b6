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

/** The processes still running with `home` as their home folder; with `among`, of those only. */
export function processesWithHome(home: string, among?: readonly number[] | null): number[];

/** Ends every process still running with `home` as its home folder. */
export function killProcessesWithHome(home: string): void;

/** The folders a started program uses instead of the user's. */
export interface ProgramFolders {
  home: string;
  data: string;
  state: string;
  cache: string;
  config: string;
}

export function programEnv(folders: ProgramFolders, extra?: Record<string, string>): NodeJS.ProcessEnv;
