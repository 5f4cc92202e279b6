import { beforeEach, describe, expect, it } from "vitest";
import { RECOVERY_DRAFT_KEY, RecoveryDraftStore, type RecoveryDraft } from "../editor/recovery-draft";
import type { RecoveryDraftMigrationRequest, RecoveryDraftMigrationVerification } from "./library-records";
import { RecoveryDraftMigrator } from "./recovery-draft-migrator";
import { idOf, libraryDocument } from "./library-test-fixtures";

const draft: RecoveryDraft = { name: "Chapitre.md", content: "Il était une fois", savedAt: "2025-02-03T04:05:06.789Z" };
const stored = () => window.localStorage.getItem(RECOVERY_DRAFT_KEY);
const keep = (value: unknown) => window.localStorage.setItem(RECOVERY_DRAFT_KEY, JSON.stringify(value));

interface Script {
  migrated?: string | "fail";
  verified?: string | "fail";
  /** Runs between the migration's answer and the verification. */
  meanwhile?: () => void;
}

function migrator(script: Script, enabled = true) {
  const calls: Array<RecoveryDraftMigrationRequest | RecoveryDraftMigrationVerification> = [];
  const instance = new RecoveryDraftMigrator(
    new RecoveryDraftStore(),
    enabled,
    async (request) => {
      calls.push(request);
      if (script.migrated === "fail") throw "Brouillon plus ancien";
      script.meanwhile?.();
      return { document: libraryDocument(0, { id: script.migrated ?? idOf(1), title: request.name }), created: true };
    },
    async (request) => {
      calls.push(request);
      if (script.verified === "fail") throw "Migration non vérifiée";
      return libraryDocument(0, { id: script.verified ?? request.documentId });
    },
  );
  return { instance, calls };
}

beforeEach(() => {
  window.localStorage.clear();
});

describe("start-up draft migration", () => {
  it("moves the draft into the library, verifies it and removes it", async () => {
    keep(draft);
    const { instance, calls } = migrator({});
    const result = await instance.initialize();
    expect(result?.document.id).toBe(idOf(1));
    expect(calls).toEqual([
      { name: "Chapitre.md", content: "Il était une fois", savedAt: draft.savedAt, templateType: null },
      { documentId: idOf(1), sourceSavedAt: draft.savedAt },
    ]);
    expect(stored()).toBeNull();
  });

  it.each<[string, unknown, Script]>([
    ["no draft", null, {}],
    ["a draft of white space only", { ...draft, content: " \n\t " }, {}],
    ["an unreadable draft", "{ pas du json", {}],
    ["a draft missing a field", { name: "a.md", content: "x" }, {}],
    ["a refused migration", draft, { migrated: "fail" }],
    ["a refused verification", draft, { verified: "fail" }],
    ["a verification naming another document", draft, { verified: idOf(2) }],
  ])("leaves the stored value alone for %s", async (_case, value, script) => {
    if (typeof value === "string") window.localStorage.setItem(RECOVERY_DRAFT_KEY, value);
    else if (value !== null) keep(value);
    const before = stored();
    const { instance } = migrator(script);
    expect(await instance.initialize()).toBeNull();
    expect(stored()).toBe(before);
  });

  it.each<[string, unknown, boolean, boolean]>([
    ["no draft", null, true, false],
    ["a draft of white space only", { ...draft, content: " \n\t " }, true, false],
    ["an unreadable draft", "{ pas du json", true, false],
    ["a draft", draft, true, true],
    ["a draft while switched off", draft, false, false],
  ])("tells whether it has a draft to move: %s", (_case, value, enabled, moves) => {
    if (typeof value === "string") window.localStorage.setItem(RECOVERY_DRAFT_KEY, value);
    else if (value !== null) keep(value);
    expect(migrator({}, enabled).instance.hasDraft()).toBe(moves);
  });

  it("does not remove a draft that changed between the migration and its removal", async () => {
    keep(draft);
    const newer = { ...draft, content: "Autre texte", savedAt: "2025-02-03T05:00:00.000Z" };
    const { instance } = migrator({ meanwhile: () => keep(newer) });
    expect(await instance.initialize()).not.toBeNull();
    expect(JSON.parse(stored()!)).toEqual(newer);
  });

  it("does nothing when switched off", async () => {
    keep(draft);
    const { instance, calls } = migrator({}, false);
    expect(await instance.initialize()).toBeNull();
    expect(calls).toEqual([]);
    expect(stored()).not.toBeNull();
  });

  it.each([
    ["Chapitre.md", "Chapitre.md"],
    ["  Notes  ", "  Notes  "],
    ["", "Brouillon récupéré"],
    ["   ", "Brouillon récupéré"],
  ])("sends the name %j as %j", (name, expected) => {
    const { instance } = migrator({});
    expect(instance.toRequest({ ...draft, name })).toEqual({
      name: expected,
      content: draft.content,
      savedAt: draft.savedAt,
      templateType: null,
    });
  });
});
