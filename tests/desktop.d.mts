/** The one screen every test layer draws on. */
export const SCREEN: string;

export interface Desktop {
  /** DISPLAY and DBUS_SESSION_BUS_ADDRESS of the desktop. */
  env: { DISPLAY: string; DBUS_SESSION_BUS_ADDRESS: string };
  /** Ends the display and the bus. */
  stop(): void;
}

export function startDesktop(): Promise<Desktop>;
