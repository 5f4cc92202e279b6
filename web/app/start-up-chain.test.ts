// @vitest-environment node
import { afterEach, expect, it, vi } from "vitest";
import { runStartUpChain } from "./start-up-chain";

afterEach(() => {
  vi.restoreAllMocks();
});

it("runs its steps in order after the synchronous start-up, past a failing step", async () => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  const order: string[] = [];
  let releaseFirst = () => {};
  const chain = runStartUpChain([
    () =>
      new Promise<void>((resolve) => {
        order.push("first");
        releaseFirst = resolve;
      }),
    async () => {
      order.push("second");
      throw new Error("second fails");
    },
    () => order.push("third"),
  ]);
  order.push("sync");
  await Promise.resolve();
  await Promise.resolve();
  expect(order).toEqual(["sync", "first"]);
  releaseFirst();
  await chain;
  expect(order).toEqual(["sync", "first", "second", "third"]);
  expect(console.error).toHaveBeenCalledTimes(1);
});
