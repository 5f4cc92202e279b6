// The background part of start-up: steps that wait on the bridge, run strictly one after another.

/** One step of the chain. */
export type StartUpStep = () => Promise<unknown> | unknown;

/**
 * Runs `steps` in order once the current synchronous start-up has finished. A step that
 * fails is logged and the chain goes on, so one broken step cannot hold back the others.
 */
export async function runStartUpChain(steps: readonly StartUpStep[]): Promise<void> {
  await Promise.resolve();
  for (const step of steps) {
    try {
      await step();
    } catch (error) {
      console.error(error);
    }
  }
}
