/** The one screen every test layer draws on. */
export const SCREEN: string;

export interface Desktop {
  /** DISPLAY, DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR of the desktop. */
  env: { DISPLAY: string; DBUS_SESSION_BUS_ADDRESS: string; XDG_RUNTIME_DIR: string };
  /** Ends the display and the bus. */
  stop(): void;
}

export function startDesktop(): Promise<Desktop>;
